// MoveTo and Resize with their constraints and notifications, and the captures that
// drag a view with the pointer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/Keyboard.h"
#include "tests/views/ProbeView.h"
#include "views/Capture.h"
#include "views/Gui.h"
#include "views/View.h"
#include "views/gui_lock/GuiLock.h"

namespace {

using views_test::Op;
using views_test::Probe;
using views_test::theLog;
using views_test::ViewFixture;
using Lines = std::vector<std::string>;

// W > P1 > G and W > P2 (P2 created last, so first in W's list).
class ViewsGeometry : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    w = Probe::Init(nullptr, 'W', 5, 3, 10, 40);
    p1 = Probe::Init(w, '1', 0, 0, 1, 1);
    Probe::Init(p1, 'G', 0, 0, 1, 1);
    Probe::Init(w, '2', 0, 0, 1, 1);
    // Building the tree notifies too, so the log and the redraw flag are reset last; a test then
    // sees only what its own calls cause.
    theLog.Clear();
    RedrawPending = false;
  }
  Probe* w = nullptr;
  Probe* p1 = nullptr;
};

// The constraint is asked first, with the wanted position, and may change it before it is stored:
// column 50 becomes 30, while row -2 has no limit here and stays negative. Then W is told before
// its children, and P1 before its own child G.
TEST_F(ViewsGeometry, MoveToConstrainsStoresAndTellsTheSubtree) {
  w->maxX = 30;
  MoveTo(w, 50, -2);
  EXPECT_EQ(theLog.Lines(),
            (Lines{"W.ConstrainMove(50,-2)", "W.Moved", "2.Moved", "1.Moved", "G.Moved"}));
  EXPECT_EQ(w->X(), 30);
  EXPECT_EQ(w->Y(), -2);
  EXPECT_TRUE(RedrawPending.load());
  EXPECT_EQ(GuiLock.load(), 0);
}

// Sizes are given as height, then width, whereas MoveTo takes the column, then the row. Both
// values are below their minimum here, so 0 by 16 is stored as 4 by 17.
TEST_F(ViewsGeometry, ResizeConstrainsStoresAndTellsTheSubtree) {
  w->minHeight = 4;
  w->minWidth = 17;
  Resize(w, 0, 16);
  EXPECT_EQ(theLog.Lines(),
            (Lines{"W.ConstrainSize(0,16)", "W.Resized", "2.Resized", "1.Resized", "G.Resized"}));
  EXPECT_EQ(w->Height(), 4);
  EXPECT_EQ(w->Width(), 17);
  EXPECT_TRUE(RedrawPending.load());
  EXPECT_EQ(GuiLock.load(), 0);
}

// Called from the foreground, the tree operations hold the GUI lock through every
// notification, so a pass never sees the tree half told.
TEST_F(ViewsGeometry, EveryNotificationOfTheTreeOperationsRunsUnderTheLock) {
  struct Case {
    const char* name;
    void (*operation)(Probe* top, Probe* middle);
  } cases[] = {
      {"Init", [](Probe*, Probe* p) { Probe::Init(p, 'N', 0, 0, 1, 1); }},
      {"Focus", [](Probe*, Probe* p) { Focus(p); }},
      {"Focus elsewhere", [](Probe* top, Probe*) { Focus(top->lastChild); }},
      {"MoveTo", [](Probe* top, Probe*) { MoveTo(top, 7, 2); }},
      {"Resize", [](Probe* top, Probe*) { Resize(top, 6, 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    theLog.Clear();
    c.operation(w, p1);
    // Without an entry the loop below would check nothing and pass.
    ASSERT_GT(theLog.count, 0);
    for (int i = 0; i < theLog.count; ++i)
      EXPECT_GE(theLog.entries[i].guiLock, 1)
          << views_test::Describe(theLog.entries[i], true, true);
    EXPECT_EQ(GuiLock.load(), 0);
  }
}

// W already stands at (5, 3) with 10 rows and 40 columns, yet each call still tells all four
// views, and a redraw is still asked for.
TEST_F(ViewsGeometry, UnchangedValuesStillNotify) {
  LockGui();  // as from inside a pass: the operations only nest the lock
  MoveTo(w, 5, 3);
  Resize(w, 10, 40);
  EXPECT_EQ(GuiLock.load(), 1);
  UnlockGui();
  EXPECT_EQ(theLog.Of(Op::Moved).size(), 4u);
  EXPECT_EQ(theLog.Of(Op::Resized).size(), 4u);
  EXPECT_TRUE(RedrawPending.load());
}

// A window-like probe W at (5, 3), 10 rows by 40 columns, on a full-screen root.
class ViewsCaptures : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    root = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
    w = Probe::Init(root, 'W', 5, 3, 10, 40);
    child = Probe::Init(w, 'c', 1, 1, 2, 2);
    w->takesPointer = true;
    StartGui(root);
    host.MouseAtCell(0, 0, 0);
    host.Tick(1);
    theLog.Clear();
  }
  void PassAt(std::uint16_t column, std::uint16_t row, std::uint16_t buttons) {
    host.MouseAtCell(column, row, buttons);
    host.Tick(1);
  }
  Probe* root = nullptr;
  Probe* w = nullptr;
  Probe* child = nullptr;
};

// Each position is W's place at the press plus the whole travel since then, not a sum of steps.
// Dragging from (10, 3) to (40, 3) asks for column 5 + 30 = 35 and is held at 30; with the pointer
// back at column 30 the answer is 25, so the overshoot leaves no offset behind.
TEST_F(ViewsCaptures, MoveFollowsTheTotalTravelUntilTheButtonsAreUp) {
  w->beginMoveOnPress = true;
  w->maxX = 30;
  struct Step {
    const char* what;
    bool change;  // false: a pass without a mouse change
    std::uint16_t column, row, buttons;
    std::int16_t x, y;  // W afterwards
    // 128 is added in a pass where the capture took a step: 129 is that and button 1, 128 alone is
    // the release step. It stays until the next mouse change. The press itself only begins the
    // capture, so it shows a plain 1.
    std::uint16_t passButtons;
    bool running;       // the capture afterwards
    const char* asked;  // the ConstrainMove call of the step, if any
  };
  const Step steps[] = {
      {"press on the title", true, 10, 3, 1, 5, 3, 1, true, nullptr},
      {"drag", true, 30, 7, 1, 25, 7, 129, true, "W(25,7)"},
      {"held back by the constraint", true, 40, 3, 1, 30, 3, 129, true, "W(35,3)"},
      {"back again", true, 30, 7, 1, 25, 7, 129, true, "W(25,7)"},
      {"release", true, 30, 7, 0, 25, 7, 128, false, "W(25,7)"},
      {"no change", false, 0, 0, 0, 25, 7, 128, false, nullptr},
      {"next change", true, 31, 7, 0, 25, 7, 0, false, nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    theLog.Clear();
    if (s.change) {
      PassAt(s.column, s.row, s.buttons);
    } else {
      host.Tick(1);
    }
    EXPECT_EQ(w->X(), s.x);
    EXPECT_EQ(w->Y(), s.y);
    EXPECT_EQ(PassButtons(), s.passButtons);
    EXPECT_EQ(PrevButtons(), s.passButtons);
    EXPECT_EQ(w->pointerButtons, s.passButtons) << "what the views saw";
    EXPECT_EQ(MoveCaptureView(), s.running ? w : nullptr);
    EXPECT_EQ(ResizeCaptureView(), nullptr);
    const Lines asked = theLog.Of(Op::ConstrainMove, true);
    EXPECT_EQ(asked, s.asked != nullptr ? Lines{s.asked} : Lines{});
    if (s.asked != nullptr) {
      // Told on the whole subtree, and redrawn.
      EXPECT_EQ(theLog.Of(Op::Moved), (Lines{"W", "c"}));
      EXPECT_FALSE(theLog.Of(Op::Draw).empty());
    }
  }
}

// 128 alone lets the focus go, while 129 still has a real button in it and holds the focus back.
TEST_F(ViewsCaptures, TheMarkerCountsAsNoButtonForTheBaseYieldTest) {
  View* plain = views_test::Keep(View::Init(root, 0, 0, 1, 1));
  w->beginMoveOnPress = true;
  PassAt(10, 3, 1);
  PassAt(11, 3, 1);
  ASSERT_EQ(PrevButtons(), 129);
  EXPECT_FALSE(plain->MayYieldFocus(w));
  PassAt(11, 3, 0);
  ASSERT_EQ(PrevButtons(), 128);
  EXPECT_TRUE(plain->MayYieldFocus(w));
}

TEST_F(ViewsCaptures, ResizeByTheCornerIsConstrained) {
  w->beginResizeOnPress = true;
  w->minHeight = 4;
  w->minWidth = 17;
  PassAt(44, 12, 1);  // the bottom-right cell
  ASSERT_EQ(ResizeCaptureView(), w);
  theLog.Clear();
  // The pointer went 24 columns left and 10 rows up from the press, so 40 and 10 become a width of
  // 16 and a height of 0 before the minimums apply.
  PassAt(20, 2, 1);
  EXPECT_EQ(theLog.Of(Op::ConstrainSize, true), (Lines{"W(0,16)"}));
  EXPECT_EQ(theLog.Of(Op::Resized), (Lines{"W", "c"}));
  EXPECT_EQ(w->Height(), 4);
  EXPECT_EQ(w->Width(), 17);
  EXPECT_EQ(w->X(), 5);
  EXPECT_EQ(w->Y(), 3);
  EXPECT_EQ(PassButtons(), 129);
  // Measured from the size at the press, not from the 4 by 17 just stored: 6 columns and 8 rows
  // beyond (44, 12) give 46 and 18.
  PassAt(50, 20, 0);  // released: applied, then ended
  EXPECT_EQ(w->Height(), 18);
  EXPECT_EQ(w->Width(), 46);
  EXPECT_EQ(ResizeCaptureView(), nullptr);
  EXPECT_EQ(PassButtons(), 128);
}

TEST_F(ViewsCaptures, ASecondBeginWhileOneRunsIsIgnored) {
  w->beginMoveOnPress = true;
  PassAt(10, 3, 1);
  ASSERT_EQ(MoveCaptureView(), w);
  PassAt(12, 4, 1);  // W at (7, 4)
  BeginResizeCapture(w);
  BeginMoveCapture(child);  // would restart from here
  EXPECT_EQ(ResizeCaptureView(), nullptr);
  EXPECT_EQ(MoveCaptureView(), w);
  theLog.Clear();
  PassAt(20, 5, 1);
  // Still measured from the press at (10, 3) with W at (5, 3).
  EXPECT_EQ(theLog.Of(Op::ConstrainMove, true), (Lines{"W(15,5)"}));
  EXPECT_TRUE(theLog.Of(Op::ConstrainSize).empty());
  EXPECT_EQ(child->X(), 1);
  EXPECT_EQ(GuiLock.load(), 0);
}

TEST_F(ViewsCaptures, WaitingKeysPutTheStepOffAndTheTravelComesAsOne) {
  w->beginMoveOnPress = true;
  PassAt(10, 3, 1);
  ASSERT_EQ(MoveCaptureView(), w);
  theLog.Clear();
  host.MouseAtCell(12, 3, 1);
  // A pass that finds a key leaves the capture's step for later, so the two pointer moves add up
  // without W being asked or moved.
  PushEvent(1);
  host.Tick(1);
  host.MouseAtCell(20, 5, 1);
  PushEvent(2);
  host.Tick(1);
  EXPECT_TRUE(theLog.Of(Op::ConstrainMove).empty());
  EXPECT_EQ(PassButtons(), 1) << "a pass with keys keeps the buttons it had";
  EXPECT_EQ(w->X(), 5);
  // No key waits now, so one step covers the travel from (10, 3) to (20, 5), 10 columns and 2
  // rows, without stopping at column 12.
  host.Tick(1);
  EXPECT_EQ(theLog.Of(Op::ConstrainMove, true), (Lines{"W(15,5)"}));
  EXPECT_EQ(w->X(), 15);
  EXPECT_EQ(w->Y(), 5);
  EXPECT_EQ(PassButtons(), 129);
}

TEST_F(ViewsCaptures, InstallingTheGuiClearsAnyCapture) {
  w->beginMoveOnPress = true;
  PassAt(10, 3, 1);
  ASSERT_EQ(MoveCaptureView(), w);
  // The button is still down here, so it is the installation and not a release that ends the
  // capture.
  InstallGui();
  EXPECT_EQ(MoveCaptureView(), nullptr);
  EXPECT_EQ(ResizeCaptureView(), nullptr);
}

}  // namespace
