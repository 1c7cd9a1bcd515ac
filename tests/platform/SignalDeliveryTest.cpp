// Interrupts raised from a real POSIX signal handler on the main thread, as the terminal
// host raises them, while the foreground keeps disabling and enabling interrupts and
// using the devices. Nothing may be lost, delivered twice or left stuck.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "platform/Host.h"
#include "platform/Pc.h"

namespace {

constexpr int kBytes = 20000;
constexpr int kTicks = 20000;

// Recorded in interrupt context: fixed storage, no allocation.
std::uint8_t received[kBytes];
std::atomic<int> receivedCount{0};
std::atomic<int> timerDepth{0};
std::atomic<int> deepestTimer{0};
std::atomic<int> timerEntries{0};
std::atomic<int> signalsHandled{0};
std::atomic<bool> tickInSignal{false};

void Eoi() {
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

void RecordingKeyboard() {
  const std::uint8_t byte = pc::InPort(pc::port::kKeyboardData);
  const int at = receivedCount.load();
  if (at < kBytes) received[at] = byte;
  receivedCount.store(at + 1);
  Eoi();
}

/// A moment inside the handler, so that signals land there too.
void Spin() {
  std::atomic<int> spin{0};
  while (spin.fetch_add(1, std::memory_order_relaxed) < 200) {
  }
}

/// Counts how deep it is entered; `nest` lets it enable interrupts after an early EOI.
template <bool nest>
void DepthTimer() {
  timerEntries.fetch_add(1);
  const int depth = timerDepth.fetch_add(1) + 1;
  if (depth > deepestTimer.load()) deepestTimer.store(depth);
  if (nest) {
    Eoi();
    pc::EnableInterrupts();
    Spin();
  } else {
    Spin();
    Eoi();
  }
  timerDepth.fetch_sub(1);
}

void OnSignal(int) {
  if (tickInSignal.load()) {
    pc::TimerTick();
  } else {
    pc::ServiceInterrupts();
  }
  signalsHandled.fetch_add(1);
}

// The headless host records port writes into a vector, which a signal handler must not
// do; this host, like the terminal host, does nothing in interrupt context.
class QuietHost final : public pc::Host {
 public:
  QuietHost() { pc::AttachHost(this); }
  ~QuietHost() override { pc::AttachHost(nullptr); }
  QuietHost(const QuietHost&) = delete;
  QuietHost& operator=(const QuietHost&) = delete;

  void WaitForInterrupt() override { pc::TimerTick(); }
  void WriteStandardOutput(const std::uint8_t*, std::size_t) override {}
  [[noreturn]] void Exit(std::uint8_t, const char*) override { std::abort(); }
};

class SignalDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    receivedCount = 0;
    timerDepth = deepestTimer = timerEntries = signalsHandled = 0;
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous_), 0);
  }
  void TearDown() override { sigaction(SIGUSR1, &previous_, nullptr); }

  /// The foreground's busy loop until `done`: short disabled sections and device calls
  /// that take the device latch, so that signals land everywhere.
  static void Foreground(const std::atomic<bool>& done) {
    std::uint16_t buttons = 0, x = 0, y = 0;
    const std::uint8_t cell[2] = {'*', 0x1F};
    while (!done.load()) {
      pc::DisableInterrupts();
      (void)pc::InPort(pc::port::kKeyboardStatus);
      pc::EnableInterrupts();
      pc::MouseGetState(buttons, x, y);
      pc::WriteVideoMemory(0, cell, 2);
    }
  }

  /// A host thread that signals the main thread `count` times, calling `before` first.
  template <class F>
  static std::thread Signaller(pthread_t target, int count, std::atomic<bool>& done, F before) {
    return std::thread([=, &done] {
      sigset_t block;
      sigemptyset(&block);
      sigaddset(&block, SIGUSR1);
      pthread_sigmask(SIG_BLOCK, &block, nullptr);
      int handledAtCheck = 0;
      for (int i = 0; i < count; ++i) {
        before(i);
        pthread_kill(target, SIGUSR1);
        if (i % 64 == 63) {
          // Now and then wait for the main thread to take one, so that signals keep
          // landing in the foreground loop rather than all coalescing at once.
          while (signalsHandled.load() == handledAtCheck) std::this_thread::yield();
          handledAtCheck = signalsHandled.load();
        }
      }
      done.store(true);
    });
  }

  QuietHost host;
  struct sigaction previous_ {};
};

TEST_F(SignalDeliveryTest, KeyboardBytesArriveOnceEachAndInOrder) {
  tickInSignal = false;
  pc::SetVector(pc::kKeyboardVector, &RecordingKeyboard);
  std::atomic<bool> done{false};
  std::thread producer = Signaller(pthread_self(), kBytes, done, [](int i) {
    const auto byte = static_cast<std::uint8_t>(i);
    pc::QueueKeyboardBytes(&byte, 1);
    // The ring holds 4,096: wait rather than drop when the main thread lags behind.
    while (i - receivedCount.load() > 2000) std::this_thread::yield();
  });
  Foreground(done);
  producer.join();
  // The last signal may still be on its way; nothing else may be needed to finish.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (receivedCount.load() < kBytes && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();

  ASSERT_EQ(receivedCount.load(), kBytes);
  int wrong = 0;
  for (int i = 0; i < kBytes; ++i) wrong += received[i] != static_cast<std::uint8_t>(i);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pc::InPort(pc::port::kPicCommand), 0);  // no request left pending
}

struct TimerCase {
  const char* name;
  pc::InterruptHandler handler;
  bool nests;
};
void PrintTo(const TimerCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalTimerTest : public SignalDeliveryTest,
                        public ::testing::WithParamInterface<TimerCase> {};

TEST_P(SignalTimerTest, TicksNeverDoubleEnterAndNeverStick) {
  tickInSignal = true;
  pc::SetVector(pc::kTimerVector, GetParam().handler);
  std::atomic<bool> done{false};
  std::thread producer = Signaller(pthread_self(), kTicks, done, [](int) {});
  Foreground(done);
  producer.join();

  EXPECT_GT(timerEntries.load(), 0);
  EXPECT_LE(timerEntries.load(), kTicks);
  if (GetParam().nests) {
    EXPECT_GE(deepestTimer.load(), 1);
  } else {
    EXPECT_EQ(deepestTimer.load(), 1);  // in service until its EOI: never re-entered
  }
  EXPECT_EQ(timerDepth.load(), 0);
  EXPECT_TRUE(pc::InterruptsEnabled());
  EXPECT_EQ(pc::InPort(pc::port::kPicCommand), 0);
  const int before = timerEntries.load();
  pc::TimerTick();  // the line is free again
  EXPECT_EQ(timerEntries.load(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Handlers, SignalTimerTest,
                         ::testing::Values(TimerCase{"Plain", &DepthTimer<false>, false},
                                           TimerCase{"Nesting", &DepthTimer<true>, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
