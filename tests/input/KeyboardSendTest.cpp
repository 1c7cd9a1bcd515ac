// The send loop against a scripted controller that counts every status poll: how many
// polls each wait makes shows that one 16-bit budget covers all waits and attempts of a
// byte, and that every byte starts with a fresh one.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "input/KeyboardSend.h"

namespace {

constexpr int kNever = -1;

// Waits come in the order input 1, output 1, input 2, output 2, ...; each script entry
// says how many polls of that wait find the condition unmet before it holds (kNever:
// it never holds). Answers are read once per attempt.
class ScriptedController {
 public:
  ScriptedController(std::vector<int> waits, std::vector<std::uint8_t> answers)
      : waits_(std::move(waits)), answers_(std::move(answers)) {}

  std::uint8_t Status() {
    ++polls_;
    const std::size_t wait = segments.size();
    const int unmet = wait < waits_.size() ? waits_[wait] : 0;
    const bool holds = unmet != kNever && polls_ > unmet;
    const bool inputWait = wait % 2 == 0;
    if (inputWait) return holds ? 0x00 : 0x02;  // input buffer full while busy
    return holds ? 0x01 : 0x00;                 // output buffer full once answered
  }
  void Write(std::uint8_t value) {
    written.push_back(value);
    EndSegment();
  }
  std::uint8_t Read() {
    EndSegment();
    const std::size_t attempt = written.size() - 1;
    return attempt < answers_.size() ? answers_[attempt] : 0x00;
  }

  std::vector<int> segments;  // status polls of each wait, in order
  std::vector<std::uint8_t> written;

 private:
  void EndSegment() {
    segments.push_back(polls_);
    polls_ = 0;
  }

  std::vector<int> waits_;
  std::vector<std::uint8_t> answers_;
  int polls_ = 0;
};

constexpr std::uint8_t kAck = 0xFA;
constexpr std::uint8_t kResend = 0xFE;

struct SendCase {
  const char* name;
  std::vector<int> waits;
  std::vector<std::uint8_t> answers;
  bool acknowledged;
  std::vector<int> polls;  // per wait
};

TEST(KeyboardSend, OnePollBudgetPerByteSharedByAllWaits) {
  const SendCase cases[] = {
      {"acknowledged at once", {0, 0}, {kAck}, true, {1, 1}},
      {"answer after some polls", {5, 7}, {kAck}, true, {6, 8}},
      {"resend twice, then acknowledged",
       {0, 0, 0, 0, 0, 0},
       {kResend, kResend, kAck},
       true,
       {1, 1, 1, 1, 1, 1}},
      // Each output wait runs the counter down to 0; the next starts from 0 again.
      {"silent keyboard",
       {0, kNever, 0, kNever, 0, kNever},
       {},
       false,
       {1, 65536, 1, 65536, 1, 65536}},
      // The busy input wait used 100 of the budget: the output wait gets what is left.
      {"busy input shortens the output wait",
       {100, kNever, 0, kNever, 0, kNever},
       {},
       false,
       {101, 65436, 1, 65536, 1, 65536}},
      // Not reset between attempts: the second attempt's wait gets what the first left.
      {"budget carries into the next attempt",
       {0, 10, 0, kNever, 0, kNever},
       {kResend},
       false,
       {1, 11, 1, 65526, 1, 65536}},
      // A wait that runs out carries on: the byte is written all the same.
      {"input buffer never empties",
       {kNever, kNever, kNever, kNever, kNever, kNever},
       {},
       false,
       {65536, 65536, 65536, 65536, 65536, 65536}},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedController controller(c.waits, c.answers);
    EXPECT_EQ(keyboard_send::SendKeyboardByte(controller, 0xED), c.acknowledged);
    EXPECT_EQ(controller.segments, c.polls);
    EXPECT_EQ(controller.written, std::vector<std::uint8_t>(c.polls.size() / 2, 0xED));
  }
}

TEST(KeyboardSend, EveryByteStartsWithAFreshBudget) {
  // The first byte uses 30 of its budget; the second byte's output wait still gets the
  // whole 65,536 polls, not what the first one left.
  ScriptedController first({0, 10, 0, 10, 0, 10}, {kResend, kResend, kResend});
  EXPECT_FALSE(keyboard_send::SendKeyboardByte(first, 0xED));
  EXPECT_EQ(first.segments, (std::vector<int>{1, 11, 1, 11, 1, 11}));

  ScriptedController second({0, kNever}, {});
  (void)keyboard_send::SendKeyboardByte(second, 0x04);
  ASSERT_GE(second.segments.size(), 2u);
  EXPECT_EQ(second.segments[1], 65536);
}

}  // namespace
