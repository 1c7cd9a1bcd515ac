// The PC's clock and its interrupt line: the timer signal delivers every tick due by the
// monotonic clock, the interrupt signal the input thread's requests; halting slows the
// timer down to batches.

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>

#include "platform/Host.h"
#include "platform/terminal/TerminalHost.h"
#include "platform/terminal/private/HostState.h"

namespace pc {
namespace terminal_host {
namespace {

constexpr std::int64_t kIdleBatchNs = 2'000'000;  // timer period while halted
// A backlog of ticks (the process was stopped, say) is delivered up to this much time;
// beyond that it is dropped rather than replayed as a storm.
constexpr double kMaxBacklogSeconds = 0.25;

std::int64_t FastPeriodNs() {
  return static_cast<std::int64_t>(1e9 / g.ticksPerSecond.load());
}

void SetTimerPeriod(std::int64_t periodNs) {
  periodNs = std::max<std::int64_t>(periodNs, 1000);
  itimerval t{};
  t.it_interval.tv_sec = static_cast<time_t>(periodNs / 1'000'000'000);
  t.it_interval.tv_usec = static_cast<suseconds_t>((periodNs % 1'000'000'000) / 1000);
  t.it_value = t.it_interval;
  setitimer(ITIMER_REAL, &t, nullptr);
}

// Ticks due since the clock was last started, at `rate` a second.
std::uint64_t TicksDue(double rate) {
  const double elapsed = static_cast<double>(MonotonicNs() - g.timerBaseNs.load()) * 1e-9;
  return static_cast<std::uint64_t>(std::max(0.0, elapsed * rate));
}

void OnTimerSignal(int) {
  const int savedErrno = errno;
  const std::uint32_t epoch = g.timerEpoch.load();
  const double rate = g.ticksPerSecond.load();
  const std::uint64_t due = TicksDue(rate);
  const auto backlog = static_cast<std::uint64_t>(std::ceil(kMaxBacklogSeconds * rate));
  if (due > g.ticksDelivered.load() + backlog) g.ticksDelivered.store(due - backlog);
  // A nested delivery (a tick inside a handler that enabled interrupts) takes its share
  // from the same count, so every tick is delivered once.
  while (g.timerEpoch.load() == epoch) {
    std::uint64_t delivered = g.ticksDelivered.load();
    if (delivered >= due) break;
    if (!g.ticksDelivered.compare_exchange_strong(delivered, delivered + 1)) continue;
    TimerTick();
  }
  if (!g.halted.load() && g.slowTimer.load()) {
    g.slowTimer.store(false);
    SetTimerPeriod(FastPeriodNs());
  }
  errno = savedErrno;
}

void OnInterruptSignal(int) {
  const int savedErrno = errno;
  ServiceInterrupts();
  errno = savedErrno;
}

}  // namespace

void BlockHostSignals(sigset_t* old) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, kTimerSignal);
  sigaddset(&set, kInterruptSignal);
  pthread_sigmask(SIG_BLOCK, &set, old);
}

void InstallClockHandlers() {
  Install(kTimerSignal, OnTimerSignal, SA_NODEFER | SA_RESTART);
  Install(kInterruptSignal, OnInterruptSignal, SA_NODEFER | SA_RESTART);
}

void StartClock() {
  sigset_t old;
  BlockHostSignals(&old);
  g.ticksPerSecond.store(TimerRate());
  g.timerBaseNs.store(MonotonicNs());
  g.ticksDelivered.store(0);
  g.timerEpoch.fetch_add(1);
  g.timerRunning.store(true);
  SetTimerPeriod(FastPeriodNs());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The PC was stopped as well: what fell due meanwhile is dropped, not caught up in a burst.
void DropTickBacklog() {
  const std::uint64_t due = TicksDue(g.ticksPerSecond.load());
  std::uint64_t delivered = g.ticksDelivered.load();
  while (delivered < due && !g.ticksDelivered.compare_exchange_weak(delivered, due)) {
  }
}

}  // namespace terminal_host

using namespace terminal_host;

void TerminalHost::TimerRateChanged(double ticksPerSecond) {
  sigset_t old;
  BlockHostSignals(&old);
  g.ticksPerSecond.store(ticksPerSecond);
  if (g.timerRunning.load()) {
    g.timerBaseNs.store(MonotonicNs());
    g.ticksDelivered.store(0);
    g.timerEpoch.fetch_add(1);
    const std::int64_t fast = FastPeriodNs();
    SetTimerPeriod(g.slowTimer.load() ? std::max(fast, kIdleBatchNs) : fast);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TerminalHost::WaitForInterrupt() {
  sigset_t old;
  BlockHostSignals(&old);
  const std::uint64_t before = DeliveredInterrupts();
  g.halted.store(true);
  const std::int64_t fast = FastPeriodNs();
  if (!g.slowTimer.load() && fast < kIdleBatchNs && g.timerRunning.load()) {
    g.slowTimer.store(true);
    SetTimerPeriod(kIdleBatchNs);
  }
  sigset_t wait = old;
  sigdelset(&wait, kTimerSignal);
  sigdelset(&wait, kInterruptSignal);
  while (DeliveredInterrupts() == before) sigsuspend(&wait);
  g.halted.store(false);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace pc
