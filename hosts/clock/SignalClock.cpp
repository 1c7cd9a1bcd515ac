// The timer signal delivers every tick due by the monotonic clock, the interrupt signal
// the host threads' requests; waiting (the halt, or the pace holding the foreground
// back) turns the timer off and delivers the ticks in late batches instead.

#include "hosts/clock/SignalClock.h"

#include <pthread.h>
#include <sys/select.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "platform/Host.h"
#include "platform/PaceGovernor.h"
#include "platform/Pc.h"

namespace pc::signal_clock {
namespace {

// A backlog of ticks (the process was stopped, say) is delivered up to this much time;
// beyond that it is dropped rather than replayed as a storm.
constexpr double kMaxBacklogSeconds = 0.25;
// After an interrupt request the ticks come in small batches for a while, so that a pass
// that was not among the ticks owed still takes the input within a few milliseconds.
constexpr std::int64_t kAlertNs = 22'000'000;
constexpr std::int64_t kAlertBatchNs = 2'000'000;

// Everything the handlers touch; atomics (lock-free) so each access is one step.
struct Clock {
  pthread_t processor{};
  std::atomic<bool> running{false};
  std::atomic<double> ticksPerSecond{kTimerInputHz / 65536};
  std::atomic<std::int64_t> baseNs{0};
  std::atomic<std::uint64_t> ticksDelivered{0};
  std::atomic<std::uint32_t> epoch{0};
  std::atomic<bool> waiting{false};  // halted or held: the interval timer is off
  std::atomic<int> timerDepth{0};    // timer handlers running, nested ones included
  std::atomic<std::int64_t> alertUntilNs{0};
};

Clock clock;
// Touched only by the outermost timer handler and, with the clock signals blocked, by
// the halt: never by two at once.
PaceGovernor governor;

static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t FastPeriodNs() {
  return static_cast<std::int64_t>(1e9 / clock.ticksPerSecond.load());
}

// 0 stops the timer.
void SetTimerPeriod(std::int64_t periodNs) {
  if (periodNs != 0) periodNs = std::max<std::int64_t>(periodNs, 1000);
  itimerval t{};
  t.it_interval.tv_sec = static_cast<time_t>(periodNs / 1'000'000'000);
  t.it_interval.tv_usec = static_cast<suseconds_t>((periodNs % 1'000'000'000) / 1000);
  t.it_value = t.it_interval;
  setitimer(ITIMER_REAL, &t, nullptr);
}

// Ticks due since the clock was last started, at `rate` a second.
std::uint64_t TicksDue(double rate) {
  const double elapsed = static_cast<double>(MonotonicNs() - clock.baseNs.load()) * 1e-9;
  return static_cast<std::uint64_t>(std::max(0.0, elapsed * rate));
}

// Every tick due and not yet delivered, back to back. A nested delivery (a tick inside a
// handler that enabled interrupts) takes its share from the same count, so every tick
// is delivered once.
void DeliverDueTicks() {
  if (!clock.running.load()) return;
  const std::uint32_t epoch = clock.epoch.load();
  const double rate = clock.ticksPerSecond.load();
  const std::uint64_t due = TicksDue(rate);
  const auto backlog = static_cast<std::uint64_t>(std::ceil(kMaxBacklogSeconds * rate));
  if (due > clock.ticksDelivered.load() + backlog) clock.ticksDelivered.store(due - backlog);
  while (clock.epoch.load() == epoch) {
    std::uint64_t delivered = clock.ticksDelivered.load();
    if (delivered >= due) break;
    if (!clock.ticksDelivered.compare_exchange_strong(delivered, delivered + 1)) continue;
    TimerTick();
  }
}

// Waits with the clock signals open until `done` says so, delivering the ticks that fall
// due in batches. Called with the clock signals blocked (`open` is the mask to wait
// with); returns with them blocked and the timer running at its rate again.
template <typename Done>
void Wait(const sigset_t& open, Done done) {
  clock.waiting.store(true);
  SetTimerPeriod(0);
  for (;;) {
    DeliverDueTicks();
    const std::int64_t now = MonotonicNs();
    std::int64_t sleepNs =
        now < clock.alertUntilNs.load() ? kAlertBatchNs : std::max(kLazyBatchNs, FastPeriodNs());
    if (done(now, sleepNs)) break;
    const timespec timeout{static_cast<time_t>(sleepNs / 1'000'000'000),
                           static_cast<long>(sleepNs % 1'000'000'000)};
    pselect(0, nullptr, nullptr, nullptr, &timeout, &open);
  }
  clock.waiting.store(false);
  if (clock.running.load()) SetTimerPeriod(FastPeriodNs());
}

sigset_t OpenMask(const sigset_t& old) {
  sigset_t open = old;
  sigdelset(&open, kTimerSignal);
  sigdelset(&open, kInterruptSignal);
  return open;
}

// The timer found the foreground itself running: hold it back if the pace says so.
void HoldForThePace() {
  if (Pace() == 0 && !governor.Working()) return;
  if (!ForegroundMayWait()) return;
  const std::int64_t from = MonotonicNs();
  FollowWork(governor, from);
  const std::int64_t until = governor.Hold(from);
  if (until <= from) return;
  sigset_t old;
  BlockClockSignals(&old);
  Wait(OpenMask(old), [until](std::int64_t now, std::int64_t& sleepNs) {
    // A guard that turns meanwhile (an Escape the work must answer) ends the wait too.
    if (now >= until || !ForegroundMayWait()) return true;
    sleepNs = std::min(sleepNs, until - now);
    return false;
  });
  governor.Waited(from, MonotonicNs());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void OnTimerSignal(int) {
  const int savedErrno = errno;
  const int depth = clock.timerDepth.fetch_add(1) + 1;
  DeliverDueTicks();
  // Only the outermost handler interrupted the foreground; inside a wait the timer is
  // off, and a signal left over from before it finds the flag.
  if (depth == 1 && !clock.waiting.load()) HoldForThePace();
  clock.timerDepth.fetch_sub(1);
  errno = savedErrno;
}

void OnInterruptSignal(int) {
  const int savedErrno = errno;
  // The input first, then the ticks owed meanwhile: a pass among them takes it at once.
  ServiceInterrupts();
  DeliverDueTicks();
  clock.alertUntilNs.store(MonotonicNs() + kAlertNs);
  errno = savedErrno;
}

void InstallHandler(int signal, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_NODEFER | SA_RESTART;
  sigaction(signal, &sa, nullptr);
}

}  // namespace

void Install() {
  clock.processor = pthread_self();
  InstallHandler(kTimerSignal, OnTimerSignal);
  InstallHandler(kInterruptSignal, OnInterruptSignal);
}

void BlockClockSignals(sigset_t* old) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, kTimerSignal);
  sigaddset(&set, kInterruptSignal);
  pthread_sigmask(SIG_BLOCK, &set, old);
}

void Start() {
  sigset_t old;
  BlockClockSignals(&old);
  clock.ticksPerSecond.store(TimerRate());
  clock.baseNs.store(MonotonicNs());
  clock.ticksDelivered.store(0);
  clock.epoch.fetch_add(1);
  clock.running.store(true);
  if (!clock.waiting.load()) SetTimerPeriod(FastPeriodNs());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void RaiseInterruptRequest() {
  SignalProcessor(kInterruptSignal);
}

void SignalProcessor(int signal) {
  pthread_kill(clock.processor, signal);
}

void DropTickBacklog() {
  const std::uint64_t due = TicksDue(clock.ticksPerSecond.load());
  std::uint64_t delivered = clock.ticksDelivered.load();
  while (delivered < due && !clock.ticksDelivered.compare_exchange_weak(delivered, due)) {
  }
}

void RateChanged(double ticksPerSecond) {
  sigset_t old;
  BlockClockSignals(&old);
  clock.ticksPerSecond.store(ticksPerSecond);
  if (clock.running.load()) {
    clock.baseNs.store(MonotonicNs());
    clock.ticksDelivered.store(0);
    clock.epoch.fetch_add(1);
    // A wait picks the new rate up by itself and starts the timer when it ends.
    if (!clock.waiting.load()) SetTimerPeriod(FastPeriodNs());
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Halt() {
  sigset_t old;
  BlockClockSignals(&old);
  const std::uint64_t before = DeliveredInterrupts();
  const std::int64_t from = MonotonicNs();
  Wait(OpenMask(old),
       [before](std::int64_t, std::int64_t&) { return DeliveredInterrupts() != before; });
  governor.Halted(from, MonotonicNs());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace pc::signal_clock
