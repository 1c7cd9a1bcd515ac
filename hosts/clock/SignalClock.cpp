// The clock core over POSIX signals: an interval timer for its timer, SIGUSR1 for the
// interrupt requests, a futex wait for its sleep.

#include "hosts/clock/SignalClock.h"

#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "hosts/clock/ClockCore.h"

namespace pc::signal_clock {
namespace {

sigset_t ClockSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, kTimerSignal);
  sigaddset(&set, kInterruptSignal);
  return set;
}

class SignalShell final : public clock::ClockShell {
 public:
  std::int64_t NowNs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }

  void ArmTimer(std::int64_t firstNs, std::int64_t periodNs) override {
    // Rounded up to the timer's microseconds, so that it never fires before the tick it
    // is armed for; zero would stop it, so a time already past fires at once instead.
    const std::int64_t first = std::max<std::int64_t>((firstNs - NowNs() + 999) / 1000, 1);
    itimerval t{};
    t.it_value = Interval(first * 1000);
    t.it_interval = Interval(periodNs);
    setitimer(ITIMER_REAL, &t, nullptr);
  }

  void Sleep(const std::atomic<std::uint32_t>& word, std::uint32_t seen) override {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer runs a handler only at a call it knows of, so a raw futex wait
    // would outlast the signal that should end it. The word changes only in the handlers,
    // which run on this thread: with the signals kept out, look at it, then open them and
    // wait in one step, so that a signal between the look and the wait ends the wait.
    const sigset_t set = ClockSignals();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    const bool wasBlocked = blocked.exchange(false);
    if (word.load() == seen) {
      sigset_t open = old;
      sigdelset(&open, kTimerSignal);
      sigdelset(&open, kInterruptSignal);
      ppoll(nullptr, 0, nullptr, &open);
    }
    blocked.store(wasBlocked);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
#else
    // Inside a handler (the pace's hold) the signals are blocked and must come in now;
    // one that is pending comes at the unblocking and changes the word first. The futex
    // wait is one system call, and a tracer stops the program at each.
    const bool wasBlocked = blocked.load();
    sigset_t old;
    if (wasBlocked) {
      const sigset_t set = ClockSignals();
      pthread_sigmask(SIG_UNBLOCK, &set, &old);
      blocked.store(false);
    }
    static_assert(sizeof word == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free);
    syscall(SYS_futex, const_cast<std::atomic<std::uint32_t>*>(&word), FUTEX_WAIT_PRIVATE, seen,
            nullptr, nullptr, 0);
    if (wasBlocked) {
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      blocked.store(true);
    }
#endif
  }

  // The clock signals are blocked on the processor thread: in a handler (until it opens
  // them), or while the shell keeps them out.
  std::atomic<bool> blocked{false};

 private:
  static timeval Interval(std::int64_t ns) {
    return timeval{static_cast<time_t>(ns / 1'000'000'000),
                   static_cast<suseconds_t>((ns % 1'000'000'000) / 1000)};
  }
};

SignalShell shell;
clock::ClockCore core(shell);
pthread_t processor{};

// Keeps the handlers out for the scope.
class Shut {
 public:
  Shut() {
    BlockClockSignals(&old_);
    wasBlocked_ = shell.blocked.exchange(true);
  }
  ~Shut() {
    shell.blocked.store(wasBlocked_);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  Shut(const Shut&) = delete;
  Shut& operator=(const Shut&) = delete;

 private:
  sigset_t old_;
  bool wasBlocked_;
};

void OnTimerSignal(int) {
  const int savedErrno = errno;
  // The kernel blocked both signals for the handler; its return puts the mask back.
  const bool wasBlocked = shell.blocked.exchange(true);
  core.TimerFired();
  shell.blocked.store(wasBlocked);
  errno = savedErrno;
}

void OnInterruptSignal(int) {
  const int savedErrno = errno;
  const bool wasBlocked = shell.blocked.exchange(true);
  core.InterruptRequest();
  shell.blocked.store(wasBlocked);
  errno = savedErrno;
}

void InstallHandler(int signal, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_mask = ClockSignals();
  sa.sa_flags = SA_RESTART;
  sigaction(signal, &sa, nullptr);
}

}  // namespace

void Install() {
  processor = pthread_self();
  InstallHandler(kTimerSignal, OnTimerSignal);
  InstallHandler(kInterruptSignal, OnInterruptSignal);
}

void BlockClockSignals(sigset_t* old) {
  const sigset_t set = ClockSignals();
  pthread_sigmask(SIG_BLOCK, &set, old);
}

void Start() {
  Shut shut;
  core.Start();
}

void RaiseInterruptRequest() {
  SignalProcessor(kInterruptSignal);
}

void SignalProcessor(int signal) {
  pthread_kill(processor, signal);
}

void DropTickBacklog() {
  core.DropBacklog();
}

void RateChanged(double ticksPerSecond) {
  Shut shut;
  core.RateChanged(ticksPerSecond);
}

void Halt(std::uint64_t deliveredBefore) {
  core.Halt(deliveredBefore);
}

bool OpenLines() {
  if (!shell.blocked.load()) return false;
  const sigset_t set = ClockSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  shell.blocked.store(false);
  return true;
}

void CloseLines() {
  const sigset_t set = ClockSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  shell.blocked.store(true);
}

}  // namespace pc::signal_clock
