#include "hosts/browser/BrowserClock.h"

#include <atomic>
#include <cstdint>
#include <limits>

#include "hosts/browser/InterruptLine.h"
#include "hosts/clock/ClockCore.h"

namespace pc::browser::clock {
namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

class CheckPointShell final : public pc::clock::ClockShell {
 public:
  std::int64_t NowNs() override { return browser::NowNs(); }

  void ArmTimer(std::int64_t firstNs, std::int64_t periodNs) override {
    armedNs = firstNs;
    periodNs_ = periodNs;
  }

  void Sleep(const std::atomic<std::uint32_t>& word, std::uint32_t seen) override;

  /// The timer's time has come: arms the next and says so.
  bool TimerDue(std::int64_t nowNs) {
    if (nowNs < armedNs) return false;
    if (periodNs_ <= 0) {
      armedNs = kNever;
    } else {
      // A look that came late fires once; the core delivers every tick due.
      armedNs += ((nowNs - armedNs) / periodNs_ + 1) * periodNs_;
    }
    return true;
  }

  std::int64_t armedNs = kNever;
  // Shut while the core delivers, until a handler enables interrupts.
  bool shut = false;

 private:
  std::int64_t periodNs_ = 0;
};

CheckPointShell shell;
pc::clock::ClockCore core(shell);
bool running = false;

// Takes what came with the lines shut, as a signal's handler runs with its signals
// blocked: a request first (the ticks owed, then its input), then the timer.
void Take(bool request, bool timer) {
  const bool wasShut = shell.shut;
  shell.shut = true;
  if (request) core.InterruptRequest();
  if (timer) core.TimerFired();
  shell.shut = wasShut;
}

void CheckPointShell::Sleep(const std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  if (word.load() != seen) return;
  // The lines are open while the processor sleeps, even inside a handler (a hold for
  // the pace).
  const bool wasShut = shut;
  shut = false;
  const std::int64_t now = NowNs();
  if (armedNs > now) WaitForRequest(armedNs == kNever ? 1'000'000'000 : armedNs - now);
  Take(TakeInterruptRequest(), TimerDue(NowNs()));
  shut = wasShut;
}

}  // namespace

void Start() {
  shell.shut = true;
  core.Start();
  shell.shut = false;
  running = true;
}

void RateChanged(double ticksPerSecond) {
  const bool wasShut = shell.shut;
  shell.shut = true;
  core.RateChanged(ticksPerSecond);
  shell.shut = wasShut;
}

void Halt() {
  core.Halt();
}

bool OpenLines() {
  if (!shell.shut) return false;
  shell.shut = false;
  return true;
}

void CloseLines() {
  shell.shut = true;
}

void CheckPoint() {
  if (!running || shell.shut) return;
  const bool request = TakeInterruptRequest();
  const bool timer = shell.TimerDue(NowNs());
  if (request || timer) Take(request, timer);
}

}  // namespace pc::browser::clock
