#pragma once
// The clock core over a shell whose time the test moves: the foreground's time passes in
// Run, the waits' time in Sleep, and the timer and the keys come exactly when due. The
// machine behind the core is the real one, with handlers that record every tick and
// every key, and a small model of the program's GUI (a pass every 101 ticks that takes
// the waiting keys, a blink every 1,001) whose hint says when a pass can show something.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "hosts/clock/ClockCore.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace clock_test {

inline constexpr std::int64_t kSecond = 1'000'000'000;
inline constexpr std::int64_t kMs = 1'000'000;
inline constexpr std::uint16_t kGuiDivisor = 256;  // 4,660.87 ticks a second
inline constexpr std::uint32_t kPassEvery = 101;
inline constexpr std::uint32_t kBlinkEvery = 1001;

struct Event {
  char kind;           // 'T' a tick, 'K' a key, 'P' a pass that took keys
  std::uint64_t tick;  // ticks handled so far, this one included
  std::int64_t atNs;   // the shell's time when it was handled
};

class FakeShell final : public pc::clock::ClockShell {
 public:
  std::int64_t NowNs() override { return now; }
  void ArmTimer(std::int64_t firstNs, std::int64_t periodNs) override {
    timerAt = firstNs;
    period = periodNs;
    ++arms;
  }
  void Sleep(const std::atomic<std::uint32_t>& word, std::uint32_t seen) override;

  /// The foreground runs for `ns` of its own time (waits for the pace come on top).
  void Run(std::int64_t ns);
  /// A key (its make code) typed at `atNs`; keys come in the order given.
  void KeyAt(std::int64_t atNs, std::uint8_t scan = 0x1E) { keys.push_back({atNs, scan}); }
  /// The keys due by now, inside whatever runs now (a handler that enabled interrupts).
  void TypeKeysDue();
  /// The process is stopped at `atNs` for `ns`: nothing runs meanwhile.
  void StopAt(std::int64_t atNs, std::int64_t ns) {
    stopAt = atNs;
    stopFor = ns;
  }

  std::int64_t now = 5 * kSecond;
  std::int64_t timerAt = -1;  // -1: not armed
  std::int64_t period = 0;
  int arms = 0;
  int sleeps = 0;
  int fires = 0;
  pc::clock::ClockCore* core = nullptr;

 private:
  struct Key {
    std::int64_t atNs;
    std::uint8_t scan;
  };
  void AdvanceTo(std::int64_t t);
  std::int64_t stopAt = -1;
  std::int64_t stopFor = 0;
  void FireTimer();
  void TypeKey();
  std::deque<Key> keys;
};

/// The machine's side: what the handlers saw, and how the model behaves.
struct Record {
  std::vector<Event> events;
  std::uint64_t ticks = 0;
  std::uint64_t keysWaiting = 0;
  bool redraw = false;
  int maxDepth = 0;  // timer handlers inside one another
  // A tick signal lands inside the handler, three periods on: every `nestEvery`th tick
  // with interrupts still disabled, or (`nestEnabled`) in every third pass, which
  // enabled them.
  std::uint64_t nestEvery = 0;
  bool nestEnabled = false;
  bool inPass = false;
  int passesLost = 0;  // fell due inside a pass
  bool keyClosesGuard = false;     // a key turns the work's guard (an Escape it answers)
  bool guardOpen = true;
  bool hint = true;                // the program gives its hint
  std::uint32_t hintOverride = 0;  // and says this instead
};
Record& TheRecord();
FakeShell& TheShell();

/// The ticks from the next one on until the first pass that can change the screen.
std::uint32_t ModelTicksUntilShown();
/// The work's guard (SetWorkGuard): open until a key closes it, when the record says so.
bool ModelWorkGuard();

class ClockTest : public ::testing::Test {
 protected:
  class Host final : public pc::Host {
   public:
    void TimerRateChanged(double rate) override {
      if (core != nullptr) core->RateChanged(rate);
    }
    void WaitForInterrupt() override { std::abort(); }
    void WriteStandardOutput(const std::uint8_t*, std::size_t) override {}
    [[noreturn]] void Exit(std::uint8_t, const char*) override { std::abort(); }
    pc::clock::ClockCore* core = nullptr;
  };

  ClockTest();
  ~ClockTest() override;

  /// The timer at this divisor, the count started now, the record cleared.
  void Restart(std::uint16_t divisor);
  static void SetDivisor(std::uint16_t divisor);
  /// Ticks due by real time since `fromNs` at `rate`.
  std::uint64_t DueSince(std::int64_t fromNs, double rate) const;
  /// When tick `tick` of the count since Restart is due.
  double DueNs(std::uint64_t tick, double rate) const;
  /// The foreground halts again and again (the main loop at rest) until `untilNs`.
  void RestUntil(std::int64_t untilNs);
  /// Every tick handled once and in order, none before it was due (running ahead
  /// excepted, by at most kMaxAheadNs), and as many as the core counted.
  void ExpectTicksInOrder(double rate) const;
  /// Passes that drew a blink ahead of their tick with no key to take: only a key's pass
  /// may run ahead.
  int BlinksRunAhead(double rate) const;

  FakeShell& shell = TheShell();
  Record& record = TheRecord();
  pc::clock::ClockCore core{shell};
  Host host;
  std::int64_t startNs = 0;
};

}  // namespace clock_test
