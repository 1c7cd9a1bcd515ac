#include "tests/support/SignalSlowdown.h"

#include <sys/ptrace.h>
#include <sys/wait.h>

#include <csignal>

namespace test_support {

SignalSlowdown::SignalSlowdown(pid_t pid, std::chrono::microseconds delay)
    : tracer_([this, pid, delay] { Run(pid, delay); }) {
  while (!ready_.load()) std::this_thread::yield();
}

SignalSlowdown::~SignalSlowdown() {
  Stop();
}

void SignalSlowdown::Stop() {
  stop_.store(true);
  if (tracer_.joinable()) tracer_.join();
}

// Every ptrace request comes from this thread, the tracer. Only the process's first
// thread is traced: the clock's signals go to it alone.
void SignalSlowdown::Run(pid_t pid, std::chrono::microseconds delay) {
  const bool attached = ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0;
  attached_.store(attached);
  ready_.store(true);
  if (!attached) return;
  bool interrupted = false;
  for (;;) {
    if (stop_.load() && !interrupted) {
      ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr);
      interrupted = true;
    }
    int st = 0;
    const pid_t r = waitpid(pid, &st, __WALL | WNOHANG);
    if (r == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    if (r != pid) return;
    if (WIFEXITED(st) || WIFSIGNALED(st)) {
      status_.store(st);
      ended_.store(true);
      return;
    }
    if (!WIFSTOPPED(st)) continue;
    const bool eventStop = (st >> 16) == PTRACE_EVENT_STOP;
    const int signal = eventStop ? 0 : WSTOPSIG(st);
    if (!eventStop) {
      signals_.fetch_add(1);
      std::this_thread::sleep_for(delay);
    }
    if (stop_.load() && (eventStop || interrupted)) {
      ptrace(PTRACE_DETACH, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
      if (eventStop) return;
      // A signal stop came first; the interrupt's own stop is gone with the detach.
      return;
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
}

}  // namespace test_support
