#pragma once
// Mouse reports on their way to the driver. The program looks at the mouse state once a
// pass, so a press and its release that both arrive between two looks (a touchpad tap,
// a quick click) would never be seen. The gate holds every report behind a change of the
// buttons until the program has seen that change; then the reports behind it follow up
// to the next change. Every button state is so seen by at least one pass, and where it
// came: a click stays a click, a double click two clicks, and a drag begun at once after
// its press starts where the button went down. Moves go straight through while no change
// waits to be seen; behind one, a move takes the place of the move before it, as one
// pass would see only the last of them anyway.
//
//   report      waits while                              then
//   move        the last change sent is not yet seen     goes
//   change      the last change sent is not yet seen     goes, and is the last change
//
// Pure and allocation-free: the host offers each report, then passes on what may go by
// the count of reports the machine says the program has seen (MouseReportsSeen in
// Host.h), and again whenever that count may have grown while something waits.

#include <cstddef>
#include <cstdint>

namespace pc::keys {

struct MouseReport {
  std::uint16_t x, y, buttons;
  bool operator==(const MouseReport&) const = default;
};

class MouseReportGate {
 public:
  /// Reports waiting at most; beyond that the last change waiting gives way to the newest.
  static constexpr std::size_t kCapacity = 64;

  /// The next report from the outside world.
  void Offer(const MouseReport& report);

  /// The report that may go now, given how many the program has seen; null when none.
  const MouseReport* Next(std::uint64_t seen) const;
  /// The report Next gave was queued as report number `number` (0: the machine had no
  /// room for it, and it is lost).
  void Sent(std::uint64_t number);

  /// Passes on everything that may go now: `seen()` tells how many reports the program
  /// has seen (MouseReportsSeen), asked again after each report; `queue(report)` queues
  /// one and returns its number (QueueMouseReport). True when anything went.
  template <typename Seen, typename Queue>
  bool Pass(Seen&& seen, Queue&& queue) {
    bool any = false;
    while (const MouseReport* report = Next(seen())) {
      Sent(queue(*report));
      any = true;
    }
    return any;
  }

  /// Reports wait for the program: look again soon.
  bool Holding() const { return count_ != 0; }

 private:
  MouseReport waiting_[kCapacity] = {};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::uint16_t sentButtons_ = 0;  // the buttons of the last report that went
  std::uint64_t lastChange_ = 0;   // the number of the last change that went; 0: none

  MouseReport& Back() { return waiting_[(first_ + count_ - 1) % kCapacity]; }
  /// The last report waiting has other buttons than the one before it (or than the last
  /// that went).
  bool BackIsChange() const;
};

}  // namespace pc::keys
