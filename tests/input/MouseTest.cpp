// The mouse module against the headless driver: reset with and without a driver, the
// pointer range, the event procedure's cell conversion and change flag.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "hosts/headless/HeadlessHost.h"
#include "input/Mouse.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "views/gui_lock/GuiLock.h"

namespace {

// Each test gets its own headless host, built before the test body and destroyed after it. The
// variables the tests read, such as MouseMoved and MouseColumn, are globals outside the fixture,
// so a test has to bring them to a known value itself.
class MouseTest : public ::testing::Test {
 protected:
  void StartMouse() {
    // Presence has to be settled before ResetMouse, which ends the program by an exception when no
    // driver is there.
    pc::SetMousePresent(true);
    ResetMouse();
    SetMouseArea(80, 25);
    SetMouseSpeed(9, 9);
  }

  pc::HeadlessHost host;
};

TEST_F(MouseTest, ResetWithDriverRecordsItAndReleasesTheLock) {
  pc::SetMousePresent(true);
  ResetMouse();
  EXPECT_EQ(MousePresent, 0xFF);
  EXPECT_EQ(GuiLock.load(), 0);
  EXPECT_TRUE(host.StandardOutput().empty());
}

// At file scope because the exit procedure is a plain function with no test object to write to.
int earlierHookRuns = 0;
void EarlierHook() {
  ++earlierHookRuns;
}

TEST_F(MouseTest, ResetWithoutDriverWritesOneLineAndEndsWithCodeZero) {
  pc::SetMousePresent(false);
  pc::SetExitProcedure(EarlierHook);
  bool ended = false;
  // The exception is caught here so that the state left behind can be checked. The flag keeps a
  // ResetMouse that simply returns from passing unnoticed.
  try {
    ResetMouse();
  } catch (const pc::ProgramEnded& end) {
    ended = true;
    EXPECT_EQ(end.code, 0);
    EXPECT_TRUE(end.message.empty());
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(MousePresent, 0);
  EXPECT_EQ(earlierHookRuns, 1);
  EXPECT_EQ(GuiLock.load(), 1);  // kept: nothing may draw any more

  const std::string& out = host.StandardOutput();
  const std::string message = "Es ist keine Maus installiert !!!";
  // Searching backwards from position 0 can match only at the start, so 0 means that the output
  // begins with the message. The assertion also guards the substr below, which would throw if the
  // output were shorter than the message.
  ASSERT_EQ(out.rfind(message, 0), 0u) << out;
  EXPECT_EQ(out.substr(message.size()), "\r\n");
}

struct CellCase {
  const char* name;
  std::uint16_t x, y, buttons;
  std::uint16_t column, row;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }
};

class MouseCellTest : public MouseTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(MouseCellTest, PixelBecomesTextCell) {
  const CellCase& c = GetParam();
  StartMouse();
  // StartMouse leaves the flag raised through SetMouseArea, so it is cleared to make sure the 1
  // below comes from the event.
  MouseMoved.store(0);
  host.MouseAtPixel(c.x, c.y, c.buttons);
  EXPECT_EQ(MouseMoved.load(), 1);
  EXPECT_EQ(MouseColumn.load(), c.column);
  EXPECT_EQ(MouseRow.load(), c.row);
  EXPECT_EQ(MouseButtons.load(), c.buttons);
}

// A cell is 8 pixels each way: pixel 323, 101 gives 323 >> 3 = 40 and 101 >> 3 = 12. In the last
// case 2000, 1000 is first limited to 639, 199, which gives cell 79, 24.
INSTANTIATE_TEST_SUITE_P(Positions, MouseCellTest,
                         ::testing::Values(CellCase{"BottomRightPixel", 639, 199, 0, 79, 24},
                                           CellCase{"LastPixelOfFirstCell", 7, 7, 0, 0, 0},
                                           CellCase{"FirstPixelOfSecondCell", 8, 8, 0, 1, 1},
                                           CellCase{"MiddleWithRightButton", 323, 101, 2, 40, 12},
                                           CellCase{"AllButtons", 100, 50, 7, 12, 6},
                                           CellCase{"ClampedToTheArea", 2000, 1000, 1, 79, 24}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MouseTest, ButtonPressWithoutMovementSetsFlagAndButtons) {
  StartMouse();
  // Places the pointer first, so that the next call at the same cell changes nothing but the
  // button.
  host.MouseAtCell(10, 5, 0);
  MouseMoved.store(0);
  host.MouseAtCell(10, 5, 1);
  EXPECT_EQ(MouseMoved.load(), 1);
  EXPECT_EQ(MouseButtons.load(), 1);
  EXPECT_EQ(MouseColumn.load(), 10);
  EXPECT_EQ(MouseRow.load(), 5);

  MouseMoved.store(0);
  host.MouseAtCell(10, 5, 0);  // release
  EXPECT_EQ(MouseMoved.load(), 1);
  EXPECT_EQ(MouseButtons.load(), 0);
}

TEST_F(MouseTest, StartUpTellsTheDriverRangeMaskAndSpeed) {
  pc::SetMousePresent(true);
  ResetMouse();
  SetMouseArea(80, 25);
  SetMouseSpeed(5, 11);  // different values, so that swapped arguments show
  const pc::MouseDriverInfo d = host.MouseDriver();
  EXPECT_EQ(d.minX, 0);
  // 80 columns of 8 pixels end at 80 * 8 - 1 = 639, and 25 rows at 25 * 8 - 1 = 199.
  EXPECT_EQ(d.maxX, 639);
  EXPECT_EQ(d.minY, 0);
  EXPECT_EQ(d.maxY, 199);
  EXPECT_EQ(d.mask, 0x1F);
  EXPECT_EQ(d.procedure, &MouseEventHandler);
  EXPECT_EQ(d.mickeysX, 5);
  EXPECT_EQ(d.mickeysY, 11);
}

TEST_F(MouseTest, SetAreaTakesTheStartPositionAndFlagsIt) {
  pc::SetMousePresent(true);
  ResetMouse();
  EXPECT_EQ(MouseMoved.load(), 0);
  SetMouseArea(80, 25);
  EXPECT_EQ(MouseMoved.load(), 1);  // so the first pass takes the position
  // The driver's position after reset, as a cell.
  std::uint16_t buttons = 0, x = 0, y = 0;
  // The expected cell is derived from the driver's own pixel position, so the test does not depend
  // on where a reset puts the pointer.
  pc::MouseGetState(buttons, x, y);
  EXPECT_EQ(MouseColumn.load(), x >> 3);
  EXPECT_EQ(MouseRow.load(), y >> 3);
  EXPECT_EQ(MouseButtons.load(), buttons);
}

TEST_F(MouseTest, SecondSetAreaNarrowsTheRangeAndReadsThePositionAgain) {
  StartMouse();
  host.MouseAtCell(70, 20, 0);
  MouseMoved.store(0);
  // The pointer stands at column 70, outside the new area. 40 by 10 cells end at pixel 319, 79, so
  // the far corner below must come out as cell 39, 9.
  SetMouseArea(40, 10);
  EXPECT_EQ(MouseMoved.load(), 1);
  host.MouseAtPixel(639, 199, 0);
  EXPECT_EQ(MouseColumn.load(), 39);
  EXPECT_EQ(MouseRow.load(), 9);
  host.MouseAtPixel(0, 0, 0);
  EXPECT_EQ(MouseColumn.load(), 0);
  EXPECT_EQ(MouseRow.load(), 0);
}

int otherProcedureCalls = 0;
void OtherProcedure(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
  ++otherProcedureCalls;
}

TEST_F(MouseTest, SecondSetAreaDoesNotRegisterAgain) {
  StartMouse();
  pc::MouseSetEventProcedure(0x1F, OtherProcedure);  // someone else took the events
  SetMouseArea(80, 25);
  // Setting the area raises the flag by itself, so it is cleared before the event. It then stays 0
  // only if MouseEventHandler is not called.
  MouseMoved.store(0);
  host.MouseAtCell(3, 4, 0);
  EXPECT_EQ(otherProcedureCalls, 1);
  EXPECT_EQ(MouseMoved.load(), 0);
}

TEST_F(MouseTest, MiddleButtonAloneIsNotReported) {
  StartMouse();
  host.MouseAtCell(3, 4, 0);
  MouseMoved.store(0);
  host.MouseAtCell(3, 4, 4);  // middle down, no movement: outside the event mask
  EXPECT_EQ(MouseMoved.load(), 0);
  host.MouseAtCell(4, 4, 4);  // a movement with it held reports the middle bit too
  EXPECT_EQ(MouseMoved.load(), 1);
  EXPECT_EQ(MouseButtons.load(), 4);
}

TEST_F(MouseTest, EventProcedureIgnoresTheConditionBits) {
  StartMouse();
  // Called directly with no condition bit set: buttons 4 are stored as they are, and pixel 16, 24
  // becomes cell 2, 3.
  MouseEventHandler(0, 4, 16, 24);
  EXPECT_EQ(MouseMoved.load(), 1);
  EXPECT_EQ(MouseButtons.load(), 4);
  EXPECT_EQ(MouseColumn.load(), 2);
  EXPECT_EQ(MouseRow.load(), 3);
}

}  // namespace
