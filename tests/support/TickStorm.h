#pragma once
// Timer ticks raised from a real POSIX signal handler on the main thread, as the terminal
// host raises them, by a host thread that sends the next signal as soon as the last one
// has been taken. The ticks land anywhere in the foreground, so an operation that must
// not be interrupted shows whether it holds its interrupts (or its lock) off.
//
//   TickStorm storm(20000);
//   while (!storm.Done()) { ...the operation, again and again... }

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Host.h"
#include "platform/Pc.h"

namespace test_support {

class TickStorm {
 public:
  explicit TickStorm(int ticks) {
    taken_.store(0);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &action, &previous_);
    const pthread_t target = pthread_self();
    sender_ = std::thread([this, target, ticks] {
      sigset_t block;
      sigemptyset(&block);
      sigaddset(&block, SIGUSR2);
      pthread_sigmask(SIG_BLOCK, &block, nullptr);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      for (int i = 0; i < ticks && !stop_.load(); ++i) {
        pthread_kill(target, SIGUSR2);
        while (taken_.load() <= i && !stop_.load()) {
          if (std::chrono::steady_clock::now() > deadline) {
            stop_.store(true);
            break;
          }
          std::this_thread::yield();
        }
      }
      done_.store(true);
    });
  }
  ~TickStorm() {
    stop_.store(true);
    sender_.join();
    sigaction(SIGUSR2, &previous_, nullptr);
  }
  TickStorm(const TickStorm&) = delete;
  TickStorm& operator=(const TickStorm&) = delete;

  /// All ticks sent and taken (or the storm gave up after 20 s).
  bool Done() const { return done_.load(); }
  static int Taken() { return taken_.load(); }

 private:
  static void OnSignal(int) {
    pc::TimerTick();
    taken_.fetch_add(1);
  }

  static inline std::atomic<int> taken_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread sender_;
  struct sigaction previous_ {};
};

}  // namespace test_support
