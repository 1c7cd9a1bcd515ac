// The timer signal delivers every tick due by the monotonic clock, the interrupt signal
// the host threads' requests; halting slows the timer down to batches.

#include "platform/signals/SignalClock.h"

#include <pthread.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "platform/Host.h"
#include "platform/Pc.h"

namespace pc::signal_clock {
namespace {

constexpr std::int64_t kIdleBatchNs = 2'000'000;  // timer period while halted
// A backlog of ticks (the process was stopped, say) is delivered up to this much time;
// beyond that it is dropped rather than replayed as a storm.
constexpr double kMaxBacklogSeconds = 0.25;

// Everything the handlers touch; atomics (lock-free) so each access is one step.
struct Clock {
  pthread_t processor{};
  std::atomic<bool> running{false};
  std::atomic<double> ticksPerSecond{kTimerInputHz / 65536};
  std::atomic<std::int64_t> baseNs{0};
  std::atomic<std::uint64_t> ticksDelivered{0};
  std::atomic<std::uint32_t> epoch{0};
  std::atomic<bool> halted{false};
  std::atomic<bool> slowTimer{false};
};

Clock clock;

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
  const double elapsed = static_cast<double>(MonotonicNs() - clock.baseNs.load()) * 1e-9;
  return static_cast<std::uint64_t>(std::max(0.0, elapsed * rate));
}

void OnTimerSignal(int) {
  const int savedErrno = errno;
  const std::uint32_t epoch = clock.epoch.load();
  const double rate = clock.ticksPerSecond.load();
  const std::uint64_t due = TicksDue(rate);
  const auto backlog = static_cast<std::uint64_t>(std::ceil(kMaxBacklogSeconds * rate));
  if (due > clock.ticksDelivered.load() + backlog) clock.ticksDelivered.store(due - backlog);
  // A nested delivery (a tick inside a handler that enabled interrupts) takes its share
  // from the same count, so every tick is delivered once.
  while (clock.epoch.load() == epoch) {
    std::uint64_t delivered = clock.ticksDelivered.load();
    if (delivered >= due) break;
    if (!clock.ticksDelivered.compare_exchange_strong(delivered, delivered + 1)) continue;
    TimerTick();
  }
  if (!clock.halted.load() && clock.slowTimer.load()) {
    clock.slowTimer.store(false);
    SetTimerPeriod(FastPeriodNs());
  }
  errno = savedErrno;
}

void OnInterruptSignal(int) {
  const int savedErrno = errno;
  ServiceInterrupts();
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
  SetTimerPeriod(FastPeriodNs());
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
    const std::int64_t fast = FastPeriodNs();
    SetTimerPeriod(clock.slowTimer.load() ? std::max(fast, kIdleBatchNs) : fast);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Halt() {
  sigset_t old;
  BlockClockSignals(&old);
  const std::uint64_t before = DeliveredInterrupts();
  clock.halted.store(true);
  const std::int64_t fast = FastPeriodNs();
  if (!clock.slowTimer.load() && fast < kIdleBatchNs && clock.running.load()) {
    clock.slowTimer.store(true);
    SetTimerPeriod(kIdleBatchNs);
  }
  sigset_t wait = old;
  sigdelset(&wait, kTimerSignal);
  sigdelset(&wait, kInterruptSignal);
  while (DeliveredInterrupts() == before) sigsuspend(&wait);
  clock.halted.store(false);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace pc::signal_clock
