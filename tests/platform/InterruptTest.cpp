// The interrupt flag, the vector table and the interrupt controller, driven through the
// headless host with small recording handlers.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace {

std::vector<std::string> trace;
int timerEntries = 0;
int keyboardEntries = 0;
bool flagInsideHandler = true;

void Eoi() {
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

void CountingTimer() {
  ++timerEntries;
  flagInsideHandler = pc::InterruptsEnabled();
  trace.push_back("timer");
  Eoi();
}

/// A timer handler that forgets its end of interrupt.
void TimerWithoutEoi() {
  ++timerEntries;
  trace.push_back("timer");
}

void ReadingKeyboard() {
  ++keyboardEntries;
  trace.push_back("key " + std::to_string(pc::InPort(pc::port::kKeyboardData)));
  Eoi();
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trace.clear();
    timerEntries = keyboardEntries = 0;
    flagInsideHandler = true;
  }
  pc::HeadlessHost host;
};

TEST_F(InterruptTest, PowerOnBiosHandlersCountTicksAndDrainTheKeyboard) {
  EXPECT_NE(pc::GetVector(pc::kTimerVector), nullptr);
  EXPECT_NE(pc::GetVector(pc::kKeyboardVector), nullptr);
  EXPECT_TRUE(pc::InterruptsEnabled());
  host.Tick(5);
  EXPECT_EQ(host.BiosTickCount(), 5u);
  host.Type({0x1E, 0x9E, 0x1C});
  EXPECT_FALSE(host.KeyboardBytesWaiting());  // the BIOS handler took every byte
  EXPECT_EQ(pc::DeliveredInterrupts(), 8u);
}

TEST_F(InterruptTest, HandlerRunsWithTheFlagClearAndIretRestoresIt) {
  pc::SetVector(pc::kTimerVector, &CountingTimer);
  host.Tick();
  EXPECT_EQ(timerEntries, 1);
  EXPECT_FALSE(flagInsideHandler);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST_F(InterruptTest, RequestsWhileDisabledAreLatchedAndDeliveredOnceOnEnable) {
  pc::SetVector(pc::kTimerVector, &CountingTimer);
  pc::SetVector(pc::kKeyboardVector, &ReadingKeyboard);
  pc::DisableInterrupts();
  host.Tick(3);  // one request line: three ticks while masked coalesce, as on the PC
  host.Type({0x10});
  EXPECT_EQ(timerEntries, 0);
  EXPECT_EQ(keyboardEntries, 0);
  pc::EnableInterrupts();
  // Timer first: IRQ 0 has the highest priority.
  EXPECT_EQ(trace, (std::vector<std::string>{"timer", "key 16"}));
}

TEST_F(InterruptTest, LineIsNotDeliveredAgainBeforeItsEndOfInterrupt) {
  pc::SetVector(pc::kTimerVector, &TimerWithoutEoi);
  host.Tick();
  host.Tick();
  host.Tick();
  EXPECT_EQ(timerEntries, 1);
  Eoi();  // from the foreground: the pending tick is let through at once
  EXPECT_EQ(timerEntries, 2);
}

TEST_F(InterruptTest, LowerPriorityWaitsWhileHigherIsInService) {
  pc::SetVector(pc::kTimerVector, &TimerWithoutEoi);
  pc::SetVector(pc::kKeyboardVector, &ReadingKeyboard);
  host.Tick();
  host.Type({0x20});
  EXPECT_EQ(keyboardEntries, 0);  // the timer is still in service
  Eoi();
  EXPECT_EQ(trace, (std::vector<std::string>{"timer", "key 32"}));
}

// The timer handler's pass enables interrupts; a key arriving then is handled inside it
// as soon as the controller lets it through: at once after an early end of interrupt,
// otherwise right after the late one.
struct NestingCase {
  const char* name;
  bool earlyEoi;
  std::vector<std::string> expected;
};
void PrintTo(const NestingCase& c, std::ostream* os) {
  *os << c.name;
}

bool earlyEoi = false;

void NestingTimer() {
  trace.push_back("timer in");
  if (earlyEoi) Eoi();
  pc::EnableInterrupts();
  const std::uint8_t byte = 0x30;
  pc::QueueKeyboardBytes(&byte, 1);
  pc::ServiceInterrupts();  // the keyboard's line rises in the middle of the pass
  trace.push_back(pc::InterruptsEnabled() ? "flag set" : "flag clear");
  if (!earlyEoi) Eoi();
  trace.push_back("timer out");
}

class NestingTest : public InterruptTest, public ::testing::WithParamInterface<NestingCase> {};

TEST_P(NestingTest, KeyInterruptsTheTimerHandlerOnlyAfterItsEndOfInterrupt) {
  earlyEoi = GetParam().earlyEoi;
  pc::SetVector(pc::kTimerVector, &NestingTimer);
  pc::SetVector(pc::kKeyboardVector, &ReadingKeyboard);
  host.Tick();
  EXPECT_EQ(trace, GetParam().expected);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Eoi, NestingTest,
    ::testing::Values(NestingCase{"Early", true, {"timer in", "key 48", "flag set", "timer out"}},
                      NestingCase{"Late", false, {"timer in", "flag set", "key 48", "timer out"}}),
    [](const auto& test) { return std::string(test.param.name); });

// A handler that leaves interrupts disabled still returns to an enabled foreground,
// and one that was entered from a disabled section (EnableInterrupts delivering the
// latch) returns to enabled as well, because the flag was set when it was taken.
void DisablingTimer() {
  ++timerEntries;
  pc::EnableInterrupts();
  pc::DisableInterrupts();
  Eoi();
}

TEST_F(InterruptTest, ReturnRestoresTheFlagTheInterruptFound) {
  pc::SetVector(pc::kTimerVector, &DisablingTimer);
  host.Tick();
  EXPECT_EQ(timerEntries, 1);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST_F(InterruptTest, TimerNestsInItselfAfterEarlyEoi) {
  static int depth = 0;
  static int deepest = 0;
  depth = deepest = 0;
  pc::SetVector(pc::kTimerVector, [] {
    ++depth;
    deepest = depth > deepest ? depth : deepest;
    Eoi();
    pc::EnableInterrupts();
    if (depth < 3) pc::TimerTick();  // the next tick arrives during this one
    --depth;
  });
  host.Tick();
  EXPECT_EQ(deepest, 3);
  EXPECT_EQ(pc::DeliveredInterrupts(), 3u);
}

TEST_F(InterruptTest, VectorsReadBackWhatWasSetAndANullVectorIsSkipped) {
  pc::SetVector(0x60, &CountingTimer);
  EXPECT_EQ(pc::GetVector(0x60), &CountingTimer);
  EXPECT_EQ(pc::GetVector(0x61), nullptr);
  pc::SetVector(pc::kTimerVector, nullptr);
  host.Tick();  // nothing to call, and no end of interrupt either
  pc::SetVector(pc::kTimerVector, &CountingTimer);
  host.Tick();
  EXPECT_EQ(timerEntries, 0);  // still in service from the tick without a handler
}

TEST_F(InterruptTest, WaitForInterruptRunsOnWaitWithInterruptsEnabled) {
  pc::SetVector(pc::kTimerVector, &CountingTimer);
  bool enabledInWait = false;
  host.onWait = [&] {
    enabledInWait = pc::InterruptsEnabled();
    host.Tick(2);
  };
  pc::DisableInterrupts();
  pc::WaitForInterrupt();
  EXPECT_TRUE(enabledInWait);
  EXPECT_EQ(timerEntries, 2);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST_F(InterruptTest, DefaultWaitIsOneTick) {
  pc::SetVector(pc::kTimerVector, &CountingTimer);
  pc::WaitForInterrupt();
  EXPECT_EQ(timerEntries, 1);
}

TEST_F(InterruptTest, AttachingAHostResetsTheMachine) {
  pc::SetVector(pc::kTimerVector, &TimerWithoutEoi);
  host.Tick();
  pc::DisableInterrupts();
  {
    pc::HeadlessHost second;
    EXPECT_TRUE(pc::InterruptsEnabled());
    EXPECT_NE(pc::GetVector(pc::kTimerVector), &TimerWithoutEoi);
    second.Tick();
    EXPECT_EQ(second.BiosTickCount(), 1u);  // nothing left in service
    EXPECT_EQ(timerEntries, 1);
  }
  EXPECT_EQ(pc::CurrentHost(), nullptr);
}

}  // namespace
