// The keyboard module on its own: handler dispatch inside the interrupt, the event
// queue, install and removal with the exit chain, and the LED exchange.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "tests/input/InputFixture.h"
#include "tests/support/TickStorm.h"
#include "views/gui_lock/GuiLock.h"

namespace {

using input_test::KeyboardFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---------------------------------------------------------------------------------
// Event queue

class EventQueueTest : public KeyboardFixture {
 protected:
  void SetUp() override { InstallKeyboard(); }
};

TEST_F(EventQueueTest, CodesLeaveInTheOrderPushed) {
  const std::vector<KeyCode> pushed = {KeyEscape, 0, 101, KeyUp, KeyEnd, 2, KeyReturn};
  for (KeyCode code : pushed) PushEvent(code);
  EXPECT_EQ(EventCount(), pushed.size());
  EXPECT_EQ(Drain(), pushed);
  EXPECT_EQ(EventCount(), 0);
}

TEST_F(EventQueueTest, FullQueueDropsUntilOneIsTaken) {
  for (KeyCode code = 1; code <= 255; ++code) PushEvent(code);
  ASSERT_EQ(EventCount(), 255);
  PushEvent(9999);  // dropped
  EXPECT_EQ(EventCount(), 255);

  ASSERT_TRUE(PopEvent());
  EXPECT_EQ(CurrentKey.load(), 1);
  PushEvent(KeyEscape);  // room again: accepted, and last
  EXPECT_EQ(EventCount(), 255);

  const std::vector<KeyCode> rest = Drain();
  ASSERT_EQ(rest.size(), 255u);
  for (std::size_t i = 0; i < 254; ++i) EXPECT_EQ(rest[i], static_cast<KeyCode>(i + 2));
  EXPECT_EQ(rest.back(), KeyEscape);
}

TEST_F(EventQueueTest, PopOnEmptyQueueKeepsCurrentKey) {
  EXPECT_FALSE(PopEvent());
  EXPECT_EQ(CurrentKey.load(), 0);

  PushEvent(KeyReturn);
  ASSERT_TRUE(PopEvent());
  EXPECT_FALSE(PopEvent());
  EXPECT_EQ(CurrentKey.load(), KeyReturn);

  CurrentKey.store(0);  // as the main loop does once it has seen the key
  EXPECT_FALSE(PopEvent());
  EXPECT_EQ(CurrentKey.load(), 0);
}

// PopEvent takes the code and shifts the queue with interrupts disabled: codes pushed by
// interrupts that come in the middle of it are neither lost nor doubled.
std::atomic<KeyCode> nextPushed{0};

void PushingTimer() {
  // Keeps the queue long, so that the shift takes a while, but never full.
  if (EventCount() < 200) PushEvent(nextPushed.fetch_add(1));
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

TEST_F(EventQueueTest, CodesPushedDuringAPopAreNeitherLostNorDoubled) {
  pc::SetVector(pc::kTimerVector, PushingTimer);
  KeyCode expected = 0;
  int wrong = 0;
  // More storms where a slow machine (a sanitizer build, say) took fewer codes in one.
  for (int storms = 0; storms < 10 && expected <= 2000; ++storms) {
    test_support::TickStorm storm(20000);
    while (!storm.Done()) {
      if (EventCount() < 150) continue;  // let it fill first
      while (PopEvent()) {
        if (CurrentKey.load() != expected) ++wrong;
        expected = CurrentKey.load() + 1;
        if (EventCount() < 50) break;
      }
    }
  }
  while (PopEvent()) {
    if (CurrentKey.load() != expected) ++wrong;
    expected = CurrentKey.load() + 1;
  }
  EXPECT_GT(expected, 2000);
  EXPECT_EQ(expected, nextPushed.load());
  EXPECT_EQ(wrong, 0);
}

// The same between the read of the oldest code and the update of the count, a few
// instructions apart: the foreground keeps the queue short but never empty with codes of
// its own (pushed with interrupts disabled, as an interrupt pushes them) and takes one
// after the other, so that it is inside PopEvent whenever a tick lands.
constexpr KeyCode kOwnCode = 1 << 30;

TEST_F(EventQueueTest, ACodePushedBetweenTheReadAndTheUpdateIsNeitherLostNorDoubled) {
  pc::SetVector(pc::kTimerVector, PushingTimer);
  KeyCode expectedPushed = 0;
  KeyCode nextOwn = 0;
  KeyCode expectedOwn = 0;
  int wrong = 0;
  const auto take = [&] {
    const KeyCode code = CurrentKey.load();
    KeyCode& expected = (code & kOwnCode) != 0 ? expectedOwn : expectedPushed;
    if ((code & ~kOwnCode) != expected) ++wrong;
    expected = (code & ~kOwnCode) + 1;
  };
  for (int storms = 0; storms < 10 && expectedPushed <= 2000; ++storms) {
    test_support::TickStorm storm(20000);
    while (!storm.Done()) {
      pc::DisableInterrupts();
      PushEvent(kOwnCode | nextOwn++);
      pc::EnableInterrupts();
      const int takes = EventCount() > 8 ? 2 : 1;
      for (int i = 0; i < takes && PopEvent(); ++i) take();
    }
  }
  while (PopEvent()) take();
  EXPECT_GT(expectedPushed, 2000);
  EXPECT_EQ(expectedPushed, nextPushed.load());
  EXPECT_EQ(expectedOwn, nextOwn);
  EXPECT_EQ(wrong, 0);
}

TEST_F(EventQueueTest, PopLeavesInterruptsEnabled) {
  PushEvent(5);
  pc::DisableInterrupts();
  EXPECT_TRUE(PopEvent());
  EXPECT_TRUE(pc::InterruptsEnabled());
}

// ---------------------------------------------------------------------------------
// The interrupt handler

// What a registered handler saw while it ran.
struct HandlerView {
  int calls = 0;
  std::uint16_t guiLock = 0;
  bool interruptsEnabled = true;
  std::size_t portWritesSoFar = 0;
};
HandlerView seen;
pc::HeadlessHost* activeHost = nullptr;

void RecordingHandler() {
  ++seen.calls;
  seen.guiLock = GuiLock.load();
  seen.interruptsEnabled = pc::InterruptsEnabled();
  seen.portWritesSoFar = activeHost->PortWrites().size();
}

class KeyboardInterruptTest : public KeyboardFixture {
 protected:
  void SetUp() override {
    activeHost = &host;
    InstallKeyboard();
    host.ClearPortWrites();
  }
};

TEST_F(KeyboardInterruptTest, HandlerRunsLockedWithInterruptsOffBeforeTheEndOfInterrupt) {
  RegisterKeyHandler(0x1E, RecordingHandler);
  host.Type({0x1E});
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.guiLock, 1);
  EXPECT_FALSE(seen.interruptsEnabled);
  EXPECT_EQ(seen.portWritesSoFar, 0u);  // no end of interrupt yet
  EXPECT_THAT(host.PortWrites(), ElementsAre(pc::PortWrite{0x20, 0x20}));
  EXPECT_EQ(GuiLock.load(), 0);
}

TEST_F(KeyboardInterruptTest, DispatchesByByteValue) {
  RegisterKeyHandler(0xFF, RecordingHandler);
  host.Type({0x00, 0xFE, 0xFF, 0x7F, 0xFF});
  EXPECT_EQ(seen.calls, 2);

  RegisterKeyHandler(0xFF, nullptr);  // cleared again
  host.Type({0xFF});
  EXPECT_EQ(seen.calls, 2);
}

TEST_F(KeyboardInterruptTest, ByteWithoutHandlerIsDroppedAndStillAcknowledged) {
  host.Type({0xFA, 0x1E});
  EXPECT_EQ(EventCount(), 0);
  EXPECT_THAT(host.PortWrites(), ElementsAre(pc::PortWrite{0x20, 0x20}, pc::PortWrite{0x20, 0x20}));
  EXPECT_EQ(GuiLock.load(), 0);
}

// ---------------------------------------------------------------------------------
// Install, removal and the exit chain

int earlierHookRuns = 0;
pc::InterruptHandler vectorSeenByEarlierHook = nullptr;
void EarlierHook() {
  ++earlierHookRuns;
  vectorSeenByEarlierHook = pc::GetVector(pc::kKeyboardVector);
}
void OtherKeyboardHandler() {}

class KeyboardInstallTest : public KeyboardFixture {};

TEST_F(KeyboardInstallTest, TakesVectorNineAndGivesItBack) {
  const pc::InterruptHandler system = pc::GetVector(pc::kKeyboardVector);
  InstallKeyboard();
  EXPECT_NE(pc::GetVector(pc::kKeyboardVector), system);
  RemoveKeyboard();
  EXPECT_EQ(pc::GetVector(pc::kKeyboardVector), system);
}

// The handler table comes from the heap and goes back to it, by a removal and by the
// program's end alike.
TEST_F(KeyboardInstallTest, RemovalGivesTheTableBackToTheHeap) {
  const std::size_t before = pc::HeapInUse();
  InstallKeyboard();
  ASSERT_GT(pc::HeapInUse(), before);
  RemoveKeyboard();
  EXPECT_EQ(pc::HeapInUse(), before);
  InstallKeyboard();
  EXPECT_THROW(pc::EndProgram(0), pc::ProgramEnded);
  EXPECT_EQ(pc::HeapInUse(), before);
}

TEST_F(KeyboardInstallTest, SecondRemoveChangesNothing) {
  pc::SetExitProcedure(EarlierHook);
  InstallKeyboard();
  RemoveKeyboard();
  ASSERT_EQ(pc::GetExitProcedure(), &EarlierHook);

  // Someone else owns vector 9 now; a stray second removal must not take it away.
  pc::SetVector(pc::kKeyboardVector, OtherKeyboardHandler);
  RemoveKeyboard();
  EXPECT_EQ(pc::GetVector(pc::kKeyboardVector), &OtherKeyboardHandler);
  EXPECT_EQ(pc::GetExitProcedure(), &EarlierHook);
}

TEST_F(KeyboardInstallTest, ProgramEndRemovesTheKeyboardThenRunsTheEarlierHook) {
  const pc::InterruptHandler system = pc::GetVector(pc::kKeyboardVector);
  pc::SetExitProcedure(EarlierHook);
  InstallKeyboard();
  EXPECT_NE(pc::GetExitProcedure(), &EarlierHook);

  try {
    pc::EndProgram(0);
  } catch (const pc::ProgramEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  EXPECT_EQ(earlierHookRuns, 1);
  EXPECT_EQ(vectorSeenByEarlierHook, system);  // the keyboard's hook ran first
  EXPECT_EQ(pc::GetVector(pc::kKeyboardVector), system);
}

TEST_F(KeyboardInstallTest, InstallWhileInstalledKeepsTheSystemVectorAndEmptiesTheTable) {
  activeHost = &host;
  const pc::InterruptHandler system = pc::GetVector(pc::kKeyboardVector);
  pc::SetExitProcedure(EarlierHook);
  InstallKeyboard();
  RegisterKeyHandler(0x1E, RecordingHandler);
  InstallKeyboard();
  host.Type({0x1E});
  EXPECT_EQ(seen.calls, 0);

  RemoveKeyboard();
  EXPECT_EQ(pc::GetVector(pc::kKeyboardVector), system);
  EXPECT_EQ(pc::GetExitProcedure(), &EarlierHook);
}

TEST_F(KeyboardInstallTest, ReinstallAfterRemovalIsGivenBackAtProgramEnd) {
  const pc::InterruptHandler system = pc::GetVector(pc::kKeyboardVector);
  pc::SetExitProcedure(EarlierHook);
  InstallKeyboard();
  RemoveKeyboard();
  InstallKeyboard();
  EXPECT_NE(pc::GetExitProcedure(), &EarlierHook);
  EXPECT_THROW(pc::EndProgram(0), pc::ProgramEnded);
  EXPECT_EQ(pc::GetVector(pc::kKeyboardVector), system);
  EXPECT_EQ(earlierHookRuns, 1);
}

TEST_F(KeyboardInstallTest, RegisterBeforeInstallIsHarmless) {
  RegisterKeyHandler(0x1E, RecordingHandler);
  InstallKeyboard();
  activeHost = &host;
  host.Type({0x1E});
  EXPECT_EQ(seen.calls, 0);  // the table starts empty
}

// ---------------------------------------------------------------------------------
// LEDs

struct LedExchangeCase {
  const char* name;
  pc::KeyboardAnswer answer;
  bool acknowledged;
  std::vector<std::uint8_t> sent;  // bytes written to the data port
  friend void PrintTo(const LedExchangeCase& c, std::ostream* os) { *os << c.name; }
};

class LedExchangeTest : public KeyboardFixture,
                        public ::testing::WithParamInterface<LedExchangeCase> {};

TEST_P(LedExchangeTest, SendsCommandThenPatternOnlyWhenAcknowledged) {
  const LedExchangeCase& c = GetParam();
  InstallKeyboard();
  host.SetKeyboardAnswer(c.answer);
  host.ClearPortWrites();

  EXPECT_EQ(SetKeyboardLeds(LedCapsLock | LedScrollLock), c.acknowledged);
  EXPECT_EQ(LedState(), LedCapsLock | LedScrollLock);  // stored whatever the outcome
  EXPECT_EQ(KeyboardDataWrites(), c.sent);
  EXPECT_TRUE(pc::InterruptsEnabled());
  EXPECT_EQ(host.Leds(), c.acknowledged ? LedCapsLock | LedScrollLock : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LedExchangeTest,
    ::testing::Values(
        LedExchangeCase{"Acknowledge", pc::KeyboardAnswer::Acknowledge, true, {0xED, 0x05}},
        LedExchangeCase{"Resend", pc::KeyboardAnswer::Resend, false, {0xED, 0xED, 0xED}},
        LedExchangeCase{"Silent", pc::KeyboardAnswer::Silent, false, {0xED, 0xED, 0xED}}),
    [](const auto& p) { return std::string(p.param.name); });

// No interrupt may come between the command and its pattern: a scan code that arrives
// meanwhile waits until the exchange is over.
std::vector<std::uint8_t> sentBeforeHandler;
void RecordSentBytes() {
  for (const pc::PortWrite& write : activeHost->PortWrites())
    if (write.port == pc::port::kKeyboardData) sentBeforeHandler.push_back(write.value);
}

TEST_F(KeyboardFixture, AScanCodeArrivingDuringTheLedExchangeWaitsForItsEnd) {
  activeHost = &host;
  InstallKeyboard();
  host.ClearPortWrites();
  RegisterKeyHandler(0x1E, RecordSentBytes);
  const std::uint8_t scan = 0x1E;
  pc::QueueKeyboardBytes(&scan, 1);  // presented as soon as the command's answer is read
  EXPECT_TRUE(SetKeyboardLeds(LedNumLock));
  EXPECT_EQ(sentBeforeHandler, (std::vector<std::uint8_t>{0xED, LedNumLock}));
  EXPECT_EQ(host.Leds(), LedNumLock);
}

struct LedOperationCase {
  const char* name;
  void (*operation)();
  std::uint8_t before, after;
  friend void PrintTo(const LedOperationCase& c, std::ostream* os) { *os << c.name; }
};

class LedOperationTest : public KeyboardFixture,
                         public ::testing::WithParamInterface<LedOperationCase> {};

TEST_P(LedOperationTest, ChangesOnlyItsOwnBit) {
  const LedOperationCase& c = GetParam();
  InstallKeyboard();
  SetKeyboardLeds(c.before);
  c.operation();
  EXPECT_EQ(LedState(), c.after);
  EXPECT_EQ(host.Leds(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LedOperationTest,
    ::testing::Values(LedOperationCase{"CapsOn", CapsLockLedOn, 0x03, 0x07},
                      LedOperationCase{"CapsOnAgain", CapsLockLedOn, 0x04, 0x04},
                      LedOperationCase{"CapsOff", CapsLockLedOff, 0x07, 0x03},
                      LedOperationCase{"NumOn", NumLockLedOn, 0x05, 0x07},
                      LedOperationCase{"NumOff", NumLockLedOff, 0x07, 0x05},
                      LedOperationCase{"ScrollOn", ScrollLockLedOn, 0x06, 0x07},
                      LedOperationCase{"ScrollOff", ScrollLockLedOff, 0x07, 0x06},
                      LedOperationCase{"ScrollOffAlreadyOff", ScrollLockLedOff, 0x02, 0x02}),
    [](const auto& p) { return std::string(p.param.name); });

// A lock key's LED exchange ends with interrupts enabled, inside the keyboard interrupt.
// The next byte must still wait for that interrupt to return, or a run of lock keys
// would nest one interrupt in the other, as deep as the run is long.
int keyboardDepth = 0;
int deepestKeyboard = 0;
pc::InterruptHandler layoutKeyboard = nullptr;

void DepthKeyboard() {
  deepestKeyboard = std::max(deepestKeyboard, ++keyboardDepth);
  layoutKeyboard();
  --keyboardDepth;
}

TEST_F(KeyboardFixture, QueuedLockKeysAreTakenOneInterruptAfterTheOther) {
  StartLayout();
  layoutKeyboard = pc::GetVector(pc::kKeyboardVector);
  pc::SetVector(pc::kKeyboardVector, DepthKeyboard);
  std::vector<std::uint8_t> bytes;
  for (int stroke = 0; stroke < 51; ++stroke) {
    bytes.push_back(0x3A);  // Caps Lock down and up
    bytes.push_back(0xBA);
  }
  host.Type(bytes);
  EXPECT_EQ(deepestKeyboard, 1);
  EXPECT_FALSE(host.KeyboardBytesWaiting());
  // Every stroke toggled, in order: 51 of them leave Caps Lock on.
  EXPECT_EQ(LedState(), LedCapsLock);
  EXPECT_EQ(host.Leds(), LedCapsLock);
  EXPECT_EQ(GuiLock.load(), 0);
}

}  // namespace
