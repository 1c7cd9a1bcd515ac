// The three walks, run by real passes: which view sees the pointer where, what each
// view covers, the drawing order and clipping, and hidden subtrees.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input/Keyboard.h"
#include "tests/views/ProbeView.h"
#include "views/Gui.h"
#include "views/View.h"

namespace {

using views_test::Op;
using views_test::Probe;
using views_test::theLog;
using views_test::ViewFixture;
using Lines = std::vector<std::string>;

class ViewsWalks : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    root = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
  }
  // One pass with the pointer at this cell.
  void PassAt(std::uint16_t column, std::uint16_t row, std::uint16_t buttons = 0) {
    host.MouseAtCell(column, row, buttons);
    host.Tick(1);
  }
  // Row `row` of the screen, columns from..from+count-1.
  std::string ScreenRow(int row, int from, int count) const {
    return host.RowText(row).substr(static_cast<std::size_t>(from),
                                    static_cast<std::size_t>(count));
  }
  Probe* root = nullptr;
};

// Two overlapping siblings: B above A, the pointer over cells of both.
TEST_F(ViewsWalks, OverlappingSiblingsCoverWhatIsBelow) {
  struct Case {
    bool bTakes, aTakes;
    bool aCovered, rootChildHit;
  };
  const Case cases[] = {
      {true, false, true, true},
      {false, false, false, false},
      {false, true, false, true},
  };
  Probe* b = Probe::Init(root, 'B', 12, 6, 5, 10);  // created first: on top
  Probe* a = Probe::Init(root, 'A', 10, 5, 5, 10);
  StartGui(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("B takes ") + (c.bTakes ? "yes" : "no") + ", A takes " +
                 (c.aTakes ? "yes" : "no"));
    b->takesPointer = c.bTakes;
    a->takesPointer = c.aTakes;
    theLog.Clear();
    PassAt(13, 7);
    EXPECT_EQ(theLog.Of(Op::Pointer), (Lines{"B", "A", "R"}));  // topmost first, root last
    EXPECT_TRUE(b->pointerInside);
    EXPECT_FALSE(b->covered);
    EXPECT_TRUE(a->pointerInside);
    EXPECT_EQ(a->covered, c.aCovered);
    EXPECT_FALSE(a->childHit);
    EXPECT_EQ(root->childHit, c.rootChildHit);
    EXPECT_EQ(root->covered, c.rootChildHit);
    EXPECT_EQ(b->pointerX, 1);
    EXPECT_EQ(b->pointerY, 1);
    EXPECT_EQ(a->pointerX, 3);
    EXPECT_EQ(a->pointerY, 2);
  }
}

TEST_F(ViewsWalks, ADescendantThatTakesThePointerCoversItsAncestorsOnly) {
  Probe* upper = Probe::Init(root, 'U', 0, 0, 10, 10);
  Probe* inner = Probe::Init(upper, 'I', 1, 1, 2, 2);
  Probe* lower = Probe::Init(root, 'L', 0, 0, 10, 10);
  inner->takesPointer = true;
  StartGui(root);
  PassAt(1, 1, 1);
  EXPECT_EQ(theLog.Of(Op::Pointer), (Lines{"I", "U", "L", "R"}));
  EXPECT_FALSE(inner->covered);
  EXPECT_TRUE(upper->childHit);
  EXPECT_TRUE(upper->covered);
  EXPECT_FALSE(lower->childHit);
  EXPECT_TRUE(lower->covered);
  EXPECT_TRUE(root->childHit);
  EXPECT_EQ(inner->pointerButtons, 1);
  EXPECT_EQ(lower->pointerButtons, 1);
}

// Where the pointer lies for a view C inside a parent P inside the full-screen root.
TEST_F(ViewsWalks, PointerPositionInTheViewsOwnCoordinates) {
  struct Rect {
    std::int16_t x, y, height, width;
  };
  struct Case {
    const char* what;
    Rect parent, child;
    std::uint16_t column, row;
    bool inside;
    std::optional<std::int16_t> pointerX, pointerY;
  };
  const Case cases[] = {
      {"inside, top left", {0, 0, 25, 80}, {10, 5, 3, 4}, 10, 5, true, 0, 0},
      {"inside, bottom right", {0, 0, 25, 80}, {10, 5, 3, 4}, 13, 7, true, 3, 2},
      {"one cell right", {0, 0, 25, 80}, {10, 5, 3, 4}, 14, 5, false, 4, 0},
      {"one cell below", {0, 0, 25, 80}, {10, 5, 3, 4}, 10, 8, false, 0, 3},
      {"one cell left", {0, 0, 25, 80}, {10, 5, 3, 4}, 9, 5, false, -1, 0},
      {"one cell above", {0, 0, 25, 80}, {10, 5, 3, 4}, 10, 4, false, 0, -1},
      {"far away", {0, 0, 25, 80}, {10, 5, 3, 4}, 79, 24, false, 69, 19},
      {"cut off on the left", {0, 2, 10, 20}, {-3, 0, 2, 10}, 0, 2, true, 3, 0},
      {"sticking out of the parent", {0, 0, 5, 5}, {3, 0, 2, 10}, 6, 0, false, 3, 0},
      {"nested offsets", {20, 10, 10, 20}, {2, 3, 4, 5}, 24, 14, true, 2, 1},
      {"wholly outside the parent", {0, 0, 5, 5}, {10, 0, 2, 2}, 10, 0, false, {}, {}},
      {"empty view", {0, 0, 25, 80}, {10, 5, 0, 4}, 10, 5, false, {}, {}},
  };
  StartGui(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree for every case.
    Probe* top = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
    Probe* parent = Probe::Init(top, 'P', c.parent.x, c.parent.y, c.parent.height, c.parent.width);
    Probe* child = Probe::Init(parent, 'C', c.child.x, c.child.y, c.child.height, c.child.width);
    SetRoot(top);
    PassAt(c.column, c.row);
    EXPECT_EQ(child->pointerCalls, 1);
    EXPECT_EQ(child->pointerInside, c.inside);
    if (c.pointerX) {
      EXPECT_EQ(child->pointerX, *c.pointerX);
    }
    if (c.pointerY) {
      EXPECT_EQ(child->pointerY, *c.pointerY);
    }
  }
}

TEST_F(ViewsWalks, DrawingGoesParentFirstAndHigherSiblingsOver) {
  root->fillOnDraw = true;                        // 'R' everywhere
  Probe* b = Probe::Init(root, 'B', 3, 1, 2, 4);  // on top
  Probe* a = Probe::Init(root, 'A', 1, 0, 3, 4);
  Probe* inner = Probe::Init(a, 'i', 1, 1, 1, 9);     // cut off by A
  Probe* outside = Probe::Init(a, 'o', 20, 0, 1, 1);  // wholly outside A
  for (Probe* p : {a, b, inner, outside}) p->fillOnDraw = true;
  StartGui(root);
  host.Tick(1);
  EXPECT_EQ(theLog.Of(Op::Draw), (Lines{"R", "A", "o", "i", "B"}));
  EXPECT_EQ(ScreenRow(0, 0, 9), "RAAAARRRR");
  EXPECT_EQ(ScreenRow(1, 0, 9), "RAiBBBBRR");
  EXPECT_EQ(ScreenRow(2, 0, 9), "RAABBBBRR");
  EXPECT_EQ(ScreenRow(3, 0, 9), "RRRRRRRRR");
  EXPECT_EQ(ScreenRow(0, 20, 3), "RRR") << "a view outside its parent drew";
}

TEST_F(ViewsWalks, AViewCutOffOnTheLeftShowsItsColumnsFromThree) {
  root->fillOnDraw = true;
  Probe* parent = Probe::Init(root, 'P', 0, 2, 3, 20);
  Probe* child = Probe::Init(parent, 'C', -3, 0, 1, 10);
  child->text = "0123456789";
  StartGui(root);
  PassAt(0, 2);
  EXPECT_EQ(ScreenRow(2, 0, 8), "3456789R");
  EXPECT_EQ(child->pointerX, 3);
  EXPECT_TRUE(child->pointerInside);
}

TEST_F(ViewsWalks, AHiddenParentHidesItsWholeSubtree) {
  root->fillOnDraw = true;
  Probe* parent = Probe::Init(root, 'P', 0, 0, 5, 5);
  Probe* child = Probe::Init(parent, 'Q', 0, 0, 2, 2);
  parent->fillOnDraw = true;
  child->fillOnDraw = true;
  parent->Hide();
  for (Probe* p : {parent, child}) {
    p->pointerX = 77;
    p->pointerY = 66;
    p->pointerButtons = 55;
    p->pointerInside = true;
  }
  StartGui(root);
  theLog.Clear();
  PushEvent(3);
  host.Tick(1);
  PassAt(1, 1, 1);
  for (int i = 0; i < theLog.count; ++i) {
    EXPECT_EQ(theLog.entries[i].view, 'R') << views_test::Describe(theLog.entries[i], true, true);
  }
  EXPECT_FALSE(theLog.Of(Op::Key).empty());
  EXPECT_FALSE(theLog.Of(Op::Draw).empty());
  for (Probe* p : {parent, child}) {
    EXPECT_EQ(p->pointerX, 77);
    EXPECT_EQ(p->pointerY, 66);
    EXPECT_EQ(p->pointerButtons, 55);
  }
  EXPECT_EQ(ScreenRow(0, 0, 5), "RRRRR");
  // Shown again, it takes part from the next pass on.
  parent->Show();
  PassAt(1, 1, 0);
  EXPECT_EQ(child->pointerX, 1);
  EXPECT_EQ(ScreenRow(0, 0, 5), "QQPPP");
}

// Each child's neighbour is read after its call returns: a child that comes to the
// front during the key walk takes the walk with it to the top.
TEST_F(ViewsWalks, KeyWalkFollowsARestackedChild) {
  Probe* z = Probe::Init(root, 'Z', 0, 0, 1, 1);
  Probe* y = Probe::Init(root, 'Y', 0, 0, 1, 1);
  Probe* x = Probe::Init(root, 'X', 0, 0, 1, 1);  // bottom-most
  (void)z;
  (void)y;
  x->onKey = [](Probe& self) { self.BringToFront(); };
  StartGui(root);
  PushEvent(1);
  PushEvent(2);
  host.Tick(1);
  EXPECT_EQ(theLog.Of(Op::Key, true), (Lines{"R(1)", "X(1)", "R(2)", "Y(2)", "Z(2)", "X(2)"}));
  EXPECT_EQ(views_test::ChildOrder(root), "YZX");
}

// The pointer walk too reads each child's neighbour after its call: a child that comes
// to the front hands the walk on to the sibling that is now below it.
TEST_F(ViewsWalks, PointerWalkFollowsARestackedChild) {
  Probe::Init(root, 'Z', 0, 0, 1, 1);
  Probe* y = Probe::Init(root, 'Y', 0, 0, 1, 1);
  Probe::Init(root, 'X', 0, 0, 1, 1);  // bottom-most
  y->onPointer = [](Probe& self) { self.BringToFront(); };
  StartGui(root);
  theLog.Clear();
  PassAt(40, 20);
  EXPECT_EQ(theLog.Of(Op::Pointer), (Lines{"Z", "Y", "Z", "X", "R"}));
  EXPECT_EQ(views_test::ChildOrder(root), "XZY");
}

}  // namespace
