#pragma once
// A tracer's slow-down of a running process: like a debugger or strace, it stops the
// process on every signal it is sent and lets it go on only `delay` later, so that the
// timer's signals arrive faster than the process can take them.
//
//   SignalSlowdown slow(pid, 300us);   // from here on every signal waits
//   ...
//   slow.Stop();                       // detached; the process runs on normally
//   if (slow.Ended()) ...              // it died meanwhile (Status() says how)
//
// While it runs, nobody else may wait for the process: its stops are the tracer's.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace test_support {

class SignalSlowdown {
 public:
  SignalSlowdown(pid_t pid, std::chrono::microseconds delay);
  ~SignalSlowdown();
  SignalSlowdown(const SignalSlowdown&) = delete;
  SignalSlowdown& operator=(const SignalSlowdown&) = delete;

  /// Detaches (the process goes on as before) and ends the tracer.
  void Stop();
  /// False when the process could not be traced.
  bool Attached() const { return attached_.load(); }
  /// Signals held back so far.
  int Signals() const { return signals_.load(); }
  /// The process ended while traced; its wait status.
  bool Ended() const { return ended_.load(); }
  int Status() const { return status_.load(); }

 private:
  void Run(pid_t pid, std::chrono::microseconds delay);

  std::atomic<bool> stop_{false};
  std::atomic<bool> attached_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int> status_{0};
  std::atomic<int> signals_{0};
  std::thread tracer_;
};

}  // namespace test_support
