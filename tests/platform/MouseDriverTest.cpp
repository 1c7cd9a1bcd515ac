// The mouse driver's functions and its event procedure, with reports from the host.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace {

struct Event {
  std::uint16_t condition, buttons, x, y;
  bool interruptsEnabled;
  bool operator==(const Event&) const = default;
};
std::vector<Event> events;

void Record(std::uint16_t condition, std::uint16_t buttons, std::uint16_t x, std::uint16_t y) {
  events.push_back(Event{condition, buttons, x, y, pc::InterruptsEnabled()});
}

using namespace pc::mouse_event;

class MouseDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { events.clear(); }
  pc::HeadlessHost host;
};

TEST_F(MouseDriverTest, ResetAnswersPresenceAndRestoresDefaults) {
  EXPECT_EQ(pc::MouseReset(), 0xFFFF);
  pc::MouseSetHorizontalRange(8, 100);
  pc::MouseSetVerticalRange(16, 50);
  pc::MouseSetEventProcedure(kMoved, &Record);
  host.MouseAtPixel(60, 40, 1);
  EXPECT_EQ(pc::MouseReset(), 0xFFFF);
  const pc::MouseDriverInfo d = host.MouseDriver();
  EXPECT_EQ(d.minX, 0);
  EXPECT_EQ(d.maxX, 639);
  EXPECT_EQ(d.minY, 0);
  EXPECT_EQ(d.maxY, 199);
  EXPECT_EQ(d.mask, 0);
  EXPECT_EQ(d.procedure, nullptr);
  std::uint16_t buttons = 9, x = 0, y = 0;
  pc::MouseGetState(buttons, x, y);
  EXPECT_EQ(buttons, 0);
  EXPECT_EQ(x, 320);  // the middle of the screen
  EXPECT_EQ(y, 100);
}

TEST(MouseAbsentTest, ResetAnswersZeroAndReportsAreLost) {
  pc::HeadlessHost host;
  pc::SetMousePresent(false);
  EXPECT_EQ(pc::MouseReset(), 0);
  pc::MouseSetEventProcedure(0x1F, &Record);
  host.MouseAtPixel(10, 10, 1);
  EXPECT_EQ(pc::DeliveredInterrupts(), 0u);
  EXPECT_FALSE(host.MouseDriver().present);
}

struct ReportCase {
  const char* name;
  std::uint16_t x, y, buttons;  // the report
  std::uint16_t condition;      // against the state after reset: (320, 100), none down
  std::uint16_t clampedX, clampedY;
};
void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class MouseReportTest : public MouseDriverTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(MouseReportTest, ConditionBitsAndClampedPosition) {
  const ReportCase& c = GetParam();
  pc::MouseReset();
  pc::MouseSetEventProcedure(0x7F, &Record);
  host.MouseAtPixel(c.x, c.y, c.buttons);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Event{c.condition, c.buttons, c.clampedX, c.clampedY, false}));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, MouseReportTest,
    ::testing::Values(ReportCase{"Move", 8, 16, 0, kMoved, 8, 16},
                      ReportCase{"LeftDownInPlace", 320, 100, 1, kLeftDown, 320, 100},
                      ReportCase{"RightDownMoving", 0, 0, 2, kMoved | kRightDown, 0, 0},
                      ReportCase{"MiddleDown", 320, 100, 4, kMiddleDown, 320, 100},
                      ReportCase{"AllDown", 320, 100, 7, kLeftDown | kRightDown | kMiddleDown, 320,
                                 100},
                      ReportCase{"ClampedRightBottom", 2000, 900, 0, kMoved, 639, 199}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(MouseDriverTest, ReleasesAreReportedAgainstThePreviousState) {
  pc::MouseReset();
  pc::MouseSetEventProcedure(0x7F, &Record);
  host.MouseAtPixel(320, 100, 1 | 2);
  host.MouseAtPixel(320, 100, 2);
  host.MouseAtPixel(328, 100, 0);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].condition, kLeftUp);
  EXPECT_EQ(events[2].condition, kMoved | kRightUp);
}

TEST_F(MouseDriverTest, MaskFiltersCallsButStateFollowsEveryReport) {
  pc::MouseReset();
  pc::MouseSetEventProcedure(kLeftDown | kLeftUp, &Record);
  host.MouseAtPixel(100, 50, 0);  // movement only: not asked for
  EXPECT_TRUE(events.empty());
  host.MouseAtPixel(100, 50, 4);  // middle button: not asked for
  EXPECT_TRUE(events.empty());
  host.MouseAtPixel(104, 50, 5);  // left down (and a move)
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].condition, kMoved | kLeftDown);  // all bits, not only the masked
  std::uint16_t buttons = 0, x = 0, y = 0;
  pc::MouseGetState(buttons, x, y);
  EXPECT_EQ(buttons, 5);
  EXPECT_EQ(x, 104);
  EXPECT_EQ(pc::DeliveredInterrupts(), 3u);  // every report is one interrupt
}

TEST_F(MouseDriverTest, RangesClampReportsAndTheCurrentPosition) {
  pc::MouseReset();
  pc::MouseSetHorizontalRange(400, 100);  // reversed: the driver swaps them
  pc::MouseSetVerticalRange(0, 80);
  std::uint16_t buttons = 0, x = 0, y = 0;
  pc::MouseGetState(buttons, x, y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 80);  // moved into the new range
  host.MouseAtPixel(50, 150, 0);
  pc::MouseGetState(buttons, x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 80);
  EXPECT_EQ(host.MouseDriver().maxX, 400);
}

TEST_F(MouseDriverTest, NullProcedureOrZeroMaskWithdrawsIt) {
  pc::MouseReset();
  pc::MouseSetEventProcedure(0x1F, &Record);
  pc::MouseSetEventProcedure(0, &Record);
  host.MouseAtPixel(0, 0, 1);
  pc::MouseSetEventProcedure(0x1F, nullptr);
  host.MouseAtPixel(8, 8, 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(host.MouseDriver().mask, 0);
}

TEST_F(MouseDriverTest, MickeyRatioIsStored) {
  pc::MouseReset();
  EXPECT_EQ(host.MouseDriver().mickeysX, 8);
  EXPECT_EQ(host.MouseDriver().mickeysY, 16);
  pc::MouseSetMickeyRatio(9, 9);
  EXPECT_EQ(host.MouseDriver().mickeysX, 9);
  EXPECT_EQ(host.MouseDriver().mickeysY, 9);
}

TEST_F(MouseDriverTest, ReportsWhileDisabledArriveOneByOneLater) {
  pc::MouseReset();
  pc::MouseSetEventProcedure(kMoved, &Record);
  pc::DisableInterrupts();
  host.MouseAtCell(1, 1, 0);
  host.MouseAtCell(2, 2, 0);
  host.MouseAtCell(79, 24, 0);
  EXPECT_TRUE(events.empty());
  pc::EnableInterrupts();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].x, 8);
  EXPECT_EQ(events[2].x, 632);
  EXPECT_EQ(events[2].y, 192);
}

TEST_F(MouseDriverTest, EventProcedureMayBeInterruptedByTheTimer) {
  // The driver's line is below the timer's: a tick during the procedure goes first
  // once the procedure enables interrupts.
  static int ticksInside = 0;
  ticksInside = 0;
  pc::SetVector(pc::kTimerVector, [] {
    ++ticksInside;
    pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  });
  pc::MouseReset();
  pc::MouseSetEventProcedure(kMoved,
                             [](std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
                               pc::EnableInterrupts();
                               pc::TimerTick();
                             });
  host.MouseAtPixel(0, 0, 0);
  EXPECT_EQ(ticksInside, 1);
}

// What the program has seen of the reports (for a host holding a button change back):
// nothing is waited for until the program first takes the state; then a report its
// procedure got is seen at the program's next take, and one it never hears of is seen
// at once, unless a heard one still waits for that take.
TEST_F(MouseDriverTest, ReportsAreSeenWhenTheProgramTakesTheState) {
  pc::MouseSetEventProcedure(kMoved | kLeftDown | kLeftUp, &Record);
  // Numbered from 1; before any take every report queued counts as seen, even one the
  // driver has not had yet.
  EXPECT_EQ(pc::QueueMouseReport(8, 8, 0), 1u);
  EXPECT_EQ(pc::MouseReportsSeen(), 1u);
  pc::DisableInterrupts();
  EXPECT_EQ(pc::QueueMouseReport(16, 8, 0), 2u);
  EXPECT_EQ(pc::MouseReportsSeen(), 2u);
  pc::EnableInterrupts();
  pc::ServiceInterrupts();
  ASSERT_EQ(events.size(), 2u);

  pc::MouseStateTaken();
  EXPECT_EQ(pc::MouseReportsSeen(), 2u);
  host.MouseAtPixel(16, 8, 1);  // 3: a press, to the procedure
  EXPECT_EQ(pc::MouseReportsSeen(), 2u);
  pc::MouseStateTaken();
  EXPECT_EQ(pc::MouseReportsSeen(), 3u);
  // The middle button is no event the program asked for: seen at once.
  host.MouseAtPixel(16, 8, 1 | 4);  // 4
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(pc::MouseReportsSeen(), 4u);
  // Behind a report that waits for the take, it waits for the same take.
  host.MouseAtPixel(16, 8, 4);      // 5: the release, to the procedure
  host.MouseAtPixel(16, 8, 0);      // 6: middle up, to nobody
  EXPECT_EQ(pc::MouseReportsSeen(), 4u);
  pc::MouseStateTaken();
  EXPECT_EQ(pc::MouseReportsSeen(), 6u);
  // A report still on its way when the program takes the state is not among what it saw.
  pc::DisableInterrupts();
  host.MouseAtPixel(24, 8, 1);  // 7, latched
  pc::MouseStateTaken();
  EXPECT_EQ(pc::MouseReportsSeen(), 6u);
  EXPECT_FALSE(pc::InterruptsEnabled());  // the take leaves the flag as it was
  pc::EnableInterrupts();
  EXPECT_EQ(pc::MouseReportsSeen(), 6u);
  pc::MouseStateTaken();
  EXPECT_EQ(pc::MouseReportsSeen(), 7u);
}

TEST_F(MouseDriverTest, AReportWithoutRoomIsNumberedZero) {
  pc::DisableInterrupts();
  int queued = 0;
  while (queued < 2000 && pc::QueueMouseReport(8, 8, 0) != 0) ++queued;
  EXPECT_EQ(queued, 1024);
  EXPECT_EQ(pc::MouseReportsSeen(), 1024u);  // the one without room is not among them
  pc::EnableInterrupts();
}

}  // namespace
