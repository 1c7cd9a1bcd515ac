// The keyboard controller as the program talks to it: one scan code per interrupt, the
// LED exchange with its answers, and the status port.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"

namespace {

std::vector<std::uint8_t> received;
bool acknowledge = true;
bool readByte = true;

void KeyboardHandler() {
  if (readByte) received.push_back(pc::InPort(pc::port::kKeyboardData));
  if (acknowledge) pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

class KeyboardControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    received.clear();
    acknowledge = readByte = true;
    pc::SetVector(pc::kKeyboardVector, &KeyboardHandler);
  }

  /// What the program's send routine does: wait for room, write, wait for the answer,
  /// read it. Returns the answer, or -1 when the output buffer never filled.
  static int Send(std::uint8_t byte) {
    while ((pc::InPort(pc::port::kKeyboardStatus) & pc::port::kStatusInputFull) != 0) {
    }
    pc::OutPort(pc::port::kKeyboardData, byte);
    if ((pc::InPort(pc::port::kKeyboardStatus) & pc::port::kStatusOutputFull) == 0) return -1;
    return pc::InPort(pc::port::kKeyboardData);
  }

  pc::HeadlessHost host;
};

TEST_F(KeyboardControllerTest, BytesArriveOnePerInterruptInOrder) {
  host.Type({0x1E, 0x9E, 0x2A, 0xAA});
  EXPECT_EQ(received, (std::vector<std::uint8_t>{0x1E, 0x9E, 0x2A, 0xAA}));
  EXPECT_EQ(pc::DeliveredInterrupts(), 4u);
  EXPECT_FALSE(host.KeyboardBytesWaiting());
}

TEST_F(KeyboardControllerTest, NextByteWaitsForEndOfInterrupt) {
  acknowledge = false;
  host.Type({0x10, 0x11, 0x12});
  EXPECT_EQ(received, (std::vector<std::uint8_t>{0x10}));
  EXPECT_TRUE(host.KeyboardBytesWaiting());
  acknowledge = true;
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);  // the late EOI
  EXPECT_EQ(received, (std::vector<std::uint8_t>{0x10, 0x11, 0x12}));
}

TEST_F(KeyboardControllerTest, NextByteWaitsUntilTheBufferIsRead) {
  readByte = false;
  host.Type({0x10, 0x11});
  EXPECT_EQ(pc::DeliveredInterrupts(), 1u);
  EXPECT_EQ(pc::InPort(pc::port::kKeyboardStatus) & pc::port::kStatusOutputFull,
            pc::port::kStatusOutputFull);
  readByte = true;
  EXPECT_EQ(pc::InPort(pc::port::kKeyboardData), 0x10);  // empties the buffer: 0x11 follows
  EXPECT_EQ(received, (std::vector<std::uint8_t>{0x11}));
}

TEST_F(KeyboardControllerTest, ReadingAnEmptyBufferGivesTheLastByteAgain) {
  host.Type({0x39});
  EXPECT_EQ(pc::InPort(pc::port::kKeyboardStatus) & pc::port::kStatusOutputFull, 0);
  EXPECT_EQ(pc::InPort(pc::port::kKeyboardData), 0x39);
  EXPECT_EQ(pc::InPort(pc::port::kKeyboardData), 0x39);
}

TEST_F(KeyboardControllerTest, BytesTypedWhileDisabledWaitInTheController) {
  pc::DisableInterrupts();
  host.Type({0x01, 0x81});
  EXPECT_TRUE(received.empty());
  pc::EnableInterrupts();
  EXPECT_EQ(received, (std::vector<std::uint8_t>{0x01, 0x81}));
}

struct AnswerCase {
  const char* name;
  pc::KeyboardAnswer answer;
  int commandAnswer;  // what the program reads after EDh, -1: output buffer stays empty
  std::uint8_t ledsAfterPattern;
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class LedExchangeTest : public KeyboardControllerTest,
                        public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LedExchangeTest, ProgramSeesTheAnswerOnTheStatusAndDataPorts) {
  const AnswerCase& c = GetParam();
  host.SetKeyboardAnswer(c.answer);
  pc::DisableInterrupts();
  EXPECT_EQ(Send(pc::port::kKeyboardSetLeds), c.commandAnswer);
  EXPECT_EQ(Send(0x05), c.commandAnswer);
  pc::EnableInterrupts();
  EXPECT_EQ(host.Leds(), c.ledsAfterPattern);
  EXPECT_TRUE(received.empty());  // answers raise no interrupt
  EXPECT_EQ(pc::DeliveredInterrupts(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LedExchangeTest,
    ::testing::Values(AnswerCase{"Acknowledge", pc::KeyboardAnswer::Acknowledge, 0xFA, 0x05},
                      AnswerCase{"Resend", pc::KeyboardAnswer::Resend, 0xFE, 0x00},
                      AnswerCase{"Silent", pc::KeyboardAnswer::Silent, -1, 0x00}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(KeyboardControllerTest, PatternWithoutCommandIsNoPattern) {
  EXPECT_EQ(Send(0x04), 0xFA);  // answered, but the LEDs do not take it
  EXPECT_EQ(host.Leds(), 0);
  EXPECT_EQ(Send(pc::port::kKeyboardSetLeds), 0xFA);
  EXPECT_EQ(Send(pc::port::kKeyboardSetLeds), 0xFA);  // a command where a pattern was due
  EXPECT_EQ(host.Leds(), 0);
  EXPECT_EQ(Send(0x02), 0xFA);
  EXPECT_EQ(host.Leds(), 0x02);
}

TEST_F(KeyboardControllerTest, LedExchangeInsideTheKeyboardHandlerKeepsTheNextScanCode) {
  // The Caps Lock handler sets the LEDs before its end of interrupt; the next scan code
  // must not be taken for the keyboard's answer, nor be lost.
  static std::vector<int> answers;
  answers.clear();
  pc::SetVector(pc::kKeyboardVector, [] {
    const std::uint8_t code = pc::InPort(pc::port::kKeyboardData);
    received.push_back(code);
    if (code == 0x3A) {
      answers.push_back(Send(pc::port::kKeyboardSetLeds));
      answers.push_back(Send(0x04));
    }
    pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  });
  host.Type({0x3A, 0xBA, 0x1E});
  EXPECT_EQ(received, (std::vector<std::uint8_t>{0x3A, 0xBA, 0x1E}));
  EXPECT_EQ(answers, (std::vector<int>{0xFA, 0xFA}));
  EXPECT_EQ(host.Leds(), 0x04);
}

TEST_F(KeyboardControllerTest, AnswerGoesAheadOfAScanCodeNotYetRead) {
  pc::DisableInterrupts();
  host.Type({0x1E});  // in the output buffer, its interrupt latched
  EXPECT_EQ(Send(pc::port::kKeyboardSetLeds), 0xFA);
  EXPECT_EQ(Send(0x01), 0xFA);
  pc::EnableInterrupts();
  EXPECT_EQ(received, (std::vector<std::uint8_t>{0x1E}));
  EXPECT_EQ(host.Leds(), 0x01);
}

TEST_F(KeyboardControllerTest, LedsChangedIsReported) {
  struct Recorder final : pc::Host {
    std::vector<std::uint8_t> patterns;
    void LedsChanged(std::uint8_t pattern) override { patterns.push_back(pattern); }
    void WaitForInterrupt() override {}
    void WriteStandardOutput(const std::uint8_t*, std::size_t) override {}
    [[noreturn]] void Exit(std::uint8_t code, const char*) override { throw code; }
  } recorder;
  pc::AttachHost(&recorder);
  EXPECT_EQ(Send(pc::port::kKeyboardSetLeds), 0xFA);
  EXPECT_EQ(Send(0x07), 0xFA);
  EXPECT_EQ(recorder.patterns, (std::vector<std::uint8_t>{0x07}));
  pc::AttachHost(&host);
}

}  // namespace

namespace {

TEST(KeyboardEndTest, ProgramEndFromAHandlerLetInByAForegroundReadReachesTheTest) {
  // The foreground reads the data port with interrupts enabled; that frees the
  // controller for the next byte, whose handler ends the program.
  pc::HeadlessHost host;
  pc::DisableInterrupts();
  host.Type({0x01, 0x02});
  pc::SetVector(pc::kKeyboardVector,
                [] { pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt); });
  pc::EnableInterrupts();  // 0x01 delivered; its handler leaves it unread
  pc::SetVector(pc::kKeyboardVector, [] { pc::EndProgram(4); });
  try {
    (void)pc::InPort(pc::port::kKeyboardData);
    FAIL() << "the program did not end";
  } catch (const pc::ProgramEnded& ended) {
    EXPECT_EQ(ended.code, 4);
  }
}

}  // namespace

// A stroke is queued whole or not at all: a make code whose break was dropped would leave
// a key (Shift, say) held down for good.
TEST_F(KeyboardControllerTest, FullQueueDropsWholeStrokes) {
  constexpr std::uint8_t kShiftUp[] = {0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xAA};
  pc::DisableInterrupts();
  for (int i = 0; i < 1000; ++i) pc::QueueKeyboardBytes(kShiftUp, sizeof kShiftUp);
  pc::EnableInterrupts();
  pc::ServiceInterrupts();
  ASSERT_FALSE(received.empty());
  EXPECT_LT(received.size(), 6000u);  // some were dropped
  EXPECT_EQ(received.size() % sizeof kShiftUp, 0u) << received.size();
  for (std::size_t i = 0; i < received.size(); ++i) {
    ASSERT_EQ(received[i], kShiftUp[i % sizeof kShiftUp]) << "at " << i;
  }
}
