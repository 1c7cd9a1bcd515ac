// The view tree: creation and linking, stacking, show and hide, and the focus with the
// order of its notifications.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Pc.h"
#include "tests/views/ProbeView.h"
#include "views/View.h"
#include "views/gui_lock/GuiLock.h"

namespace {

using views_test::ChildOrder;
using views_test::Op;
using views_test::Probe;
using views_test::theLog;
using views_test::ViewFixture;
using Lines = std::vector<std::string>;

// Checks how views link into a tree, restack, show and hide, and pass the focus along. Each test
// builds a small tree of probes, which write their notifications to one shared log, then compares
// that log and the views' links and flags with expected values. ViewsTree tests build their own
// trees, while ViewsFocus tests start from a fixed four-view tree. Log entries also keep the
// view's flags as they stood at the call, so the order of flag changes can be checked too. The log
// is cleared after setup wherever creating or focusing views has already written to it.
class ViewsTree : public ViewFixture {};

TEST_F(ViewsTree, InitLinksAtTheBottomAndTellsEveryAncestor) {
  Probe* root = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
  Probe* mid = Probe::Init(root, 'M', 1, 1, 10, 10);
  Probe* sibling = Probe::Init(root, 'S', 0, 0, 1, 1);
  // Creating M and S has already told R of two insertions; without this clear they would precede
  // the two lines expected for L.
  theLog.Clear();

  // Stored as given, however odd.
  Probe* leaf = Probe::Init(mid, 'L', -3, 30000, -1, 0);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(theLog.Lines(), (Lines{"M.DescendantInserted(L)", "R.DescendantInserted(L)"}));
  EXPECT_EQ(leaf->X(), -3);
  EXPECT_EQ(leaf->Y(), 30000);
  EXPECT_EQ(leaf->Height(), -1);
  EXPECT_EQ(leaf->Width(), 0);
  EXPECT_TRUE(leaf->visible);
  EXPECT_FALSE(leaf->Active());
  EXPECT_FALSE(leaf->Focused());
  EXPECT_EQ(leaf->parent, mid);
  EXPECT_EQ(mid->firstChild, leaf);
  EXPECT_EQ(mid->lastChild, leaf);
  EXPECT_EQ(leaf->next, nullptr);
  EXPECT_EQ(leaf->prev, nullptr);
  // The second child of the root went in below the first.
  EXPECT_EQ(ChildOrder(root), "SM");
  (void)sibling;

  // Init has to leave the lock count back at zero and interrupts enabled.
  EXPECT_EQ(GuiLock.load(), 0);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST_F(ViewsTree, InitWithoutParentLinksNothing) {
  Probe* lone = Probe::Init(nullptr, 'X', 2, 3, 4, 5);
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(lone->parent, nullptr);
  EXPECT_EQ(lone->next, nullptr);
  EXPECT_EQ(lone->prev, nullptr);
  // With no ancestor there is nobody to tell, so the log stays empty; the parent's size reads as 0
  // by 0.
  EXPECT_TRUE(theLog.Lines().empty());
  EXPECT_EQ(lone->ParentHeight(), 0);
  EXPECT_EQ(lone->ParentWidth(), 0);
}

TEST_F(ViewsTree, PlainViewInitAndParentSize) {
  View* root = views_test::Keep(View::Init(nullptr, 0, 0, 25, 80));
  View* child = views_test::Keep(View::Init(root, 5, 6, 7, 8));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(root->firstChild, child);
  EXPECT_EQ(child->ParentHeight(), 25);
  EXPECT_EQ(child->ParentWidth(), 80);
  EXPECT_FALSE(child->HandlePointer());
  EXPECT_EQ(GuiLock.load(), 0);
}

// Stacking: A, B, C created in that order lie C, B, A from bottom to top.
TEST_F(ViewsTree, BringToFront) {
  struct Case {
    std::string raise;  // views brought to the front, in turn
    std::string order;  // bottom to top afterwards
  };
  // For "CBA" the order runs CBA, BAC, ACB, CBA: each raise moves one view to the right end and
  // keeps the others in order. "CC" shows that raising the topmost view again changes nothing.
  const Case cases[] = {
      {"", "CBA"},  {"C", "BAC"},  {"A", "CBA"},  // the topmost stays where it is
      {"B", "CAB"}, {"CC", "BAC"}, {"CBA", "CBA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("raise " + c.raise);
    // A new parent for each case, so every row starts from CBA and not from the order the previous
    // row left.
    Probe* parent = Probe::Init(nullptr, 'P', 0, 0, 25, 80);
    Probe* views[3] = {Probe::Init(parent, 'A', 0, 0, 1, 1), Probe::Init(parent, 'B', 0, 0, 1, 1),
                       Probe::Init(parent, 'C', 0, 0, 1, 1)};
    for (char name : c.raise) views[name - 'A']->BringToFront();
    EXPECT_EQ(ChildOrder(parent), c.order);
    EXPECT_EQ(GuiLock.load(), 0);
  }
}

TEST_F(ViewsTree, BringToFrontWithoutParentChangesNothing) {
  Probe* lone = Probe::Init(nullptr, 'X', 0, 0, 1, 1);
  lone->BringToFront();
  EXPECT_EQ(lone->next, nullptr);
  EXPECT_EQ(lone->prev, nullptr);
  EXPECT_EQ(GuiLock.load(), 0);
}

TEST_F(ViewsTree, ShowAndHideNotifyOnlyOnChange) {
  Probe* view = Probe::Init(nullptr, 'V', 0, 0, 1, 1);
  // Reset here so that the last check shows that neither Show nor Hide requests a redraw by
  // itself.
  RedrawPending = false;
  view->Show();  // already visible
  view->Hide();
  view->Hide();
  EXPECT_FALSE(view->visible);
  view->Show();
  view->Show();
  EXPECT_TRUE(view->visible);
  EXPECT_EQ(theLog.Lines(), (Lines{"V.Hidden", "V.Shown"}));
  EXPECT_FALSE(RedrawPending.load());
}

// root R > mid M > leaf L, and a second branch R > other O.
class ViewsFocus : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    root = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
    other = Probe::Init(root, 'O', 0, 0, 5, 5);
    mid = Probe::Init(root, 'M', 0, 0, 10, 10);
    leaf = Probe::Init(mid, 'L', 0, 0, 2, 2);
    // Drops the insertion notices of the setup, so that entries[0] in the tests is the first focus
    // notification.
    theLog.Clear();
  }

  // The flags every view holds now, as a string of "view:active,focused" pairs.
  std::string Flags() const {
    std::string s;
    for (const Probe* v : {root, other, mid, leaf}) {
      s += v->Name();
      s += v->Active() ? 'a' : '-';
      s += v->Focused() ? 'f' : '-';
      s += ' ';
    }
    return s;
  }

  Probe* root = nullptr;
  Probe* other = nullptr;
  Probe* mid = nullptr;
  Probe* leaf = nullptr;
};

TEST_F(ViewsFocus, ThreeLevelsDeepTellsEveryAncestorInnermostFirst) {
  // Cleared first, so that finding it set afterwards proves that Focus asked for the redraw.
  RedrawPending = false;
  Focus(leaf);
  EXPECT_EQ(theLog.Lines(), (Lines{"L.FocusGained", "M.ChildFocused(L)", "R.ChildFocused(L)"}));
  // FocusGained comes before the flags are set; each ancestor is told before it turns
  // active.
  EXPECT_FALSE(theLog.entries[0].focused);
  EXPECT_FALSE(theLog.entries[0].active);
  EXPECT_FALSE(theLog.entries[1].active);
  EXPECT_FALSE(theLog.entries[2].active);
  EXPECT_EQ(Flags(), "Ra- O-- Ma- Laf ");
  EXPECT_EQ(FocusedView(), leaf);
  EXPECT_TRUE(AnyFocused());
  EXPECT_TRUE(RedrawPending.load());
  EXPECT_EQ(GuiLock.load(), 0);
}

TEST_F(ViewsFocus, RefocusingTheFocusedViewUnfocusesItFirst) {
  Focus(leaf);
  theLog.Clear();
  Focus(leaf);
  EXPECT_EQ(theLog.Lines(),
            (Lines{"L.FocusLost", "L.FocusPathLost", "M.FocusPathLost", "R.FocusPathLost",
                   "L.FocusGained", "M.ChildFocused(L)", "R.ChildFocused(L)"}));
  // Each ancestor is told of the loss while still active.
  EXPECT_TRUE(theLog.entries[2].active);
  EXPECT_TRUE(theLog.entries[3].active);
  EXPECT_EQ(Flags(), "Ra- O-- Ma- Laf ");
}

TEST_F(ViewsFocus, MovingTheFocusAcrossBranches) {
  Focus(leaf);
  theLog.Clear();
  Focus(other);
  // R is an ancestor of both views, yet it is told of the loss and then of the new child: the
  // whole old path is taken down before the new one is built, with no shortcut at the common
  // ancestor.
  EXPECT_EQ(theLog.Lines(), (Lines{"L.FocusLost", "L.FocusPathLost", "M.FocusPathLost",
                                   "R.FocusPathLost", "O.FocusGained", "R.ChildFocused(O)"}));
  EXPECT_EQ(Flags(), "Ra- Oaf M-- L-- ");
  EXPECT_EQ(FocusedView(), other);
}

TEST_F(ViewsFocus, UnfocusClearsThePath) {
  Focus(leaf);
  theLog.Clear();
  RedrawPending = false;
  Unfocus(leaf);
  EXPECT_EQ(theLog.Lines(),
            (Lines{"L.FocusLost", "L.FocusPathLost", "M.FocusPathLost", "R.FocusPathLost"}));
  // The lost view is already unfocused when told.
  EXPECT_FALSE(theLog.entries[0].focused);
  EXPECT_FALSE(theLog.entries[0].active);
  EXPECT_EQ(Flags(), "R-- O-- M-- L-- ");
  EXPECT_EQ(FocusedView(), nullptr);
  EXPECT_FALSE(AnyFocused());
  EXPECT_TRUE(RedrawPending.load());
}

TEST_F(ViewsFocus, ChildFocusedPassesItsResultUpwards) {
  // Makes M's ChildFocused hand back O in place of L. R must then be told of O, which shows that
  // each ancestor receives the result of the one below it and not the view that gained the focus.
  mid->reportInstead = other;
  Focus(leaf);
  EXPECT_EQ(theLog.Lines(), (Lines{"L.FocusGained", "M.ChildFocused(L)", "R.ChildFocused(O)"}));
}

TEST_F(ViewsFocus, FocusFromInsideTheLockOnlyNests) {
  // The lock is a count. Focus and Unfocus must each return it to the caller's 1; a drop to 0
  // would release the lock while the caller still relies on it.
  LockGui();
  Focus(leaf);
  EXPECT_EQ(GuiLock.load(), 1);
  Unfocus(leaf);
  EXPECT_EQ(GuiLock.load(), 1);
  UnlockGui();
}

// The widgets' click-to-focus test.
TEST_F(ViewsFocus, WantsFocusOnPress) {
  // The pointer fields are written straight into the leaf, so no pointer pass is needed. In
  // buttons, 128 is the capture marker and does not count as a press: 128 alone is refused, while
  // 129 still holds button 1 and is accepted.
  struct Case {
    const char* what;
    bool inside;
    std::uint16_t buttons;
    bool covered, childHit, selfFocused;
    bool otherFocused, otherYields;
    bool expected;
  };
  const Case cases[] = {
      {"press inside, nothing focused", true, 1, false, false, false, false, false, true},
      {"right button", true, 2, false, false, false, false, false, true},
      {"outside", false, 1, false, false, false, false, false, false},
      {"no button", true, 0, false, false, false, false, false, false},
      {"capture marker alone", true, 128, false, false, false, false, false, false},
      {"button during a capture", true, 129, false, false, false, false, false, true},
      {"covered", true, 1, true, false, false, false, false, false},
      {"a child took it", true, 1, false, true, false, false, false, false},
      {"already focused", true, 1, false, false, true, false, false, false},
      {"focused view yields", true, 1, false, false, false, true, true, true},
      {"focused view refuses", true, 1, false, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the focus left by the previous row. The guard is needed because FocusedView is
    // null when nothing is focused.
    if (AnyFocused()) Unfocus(FocusedView());
    if (c.selfFocused) Focus(leaf);
    if (c.otherFocused) Focus(other);
    other->yieldsFocus = c.otherYields;
    leaf->pointerInside = c.inside;
    leaf->pointerButtons = c.buttons;
    leaf->covered = c.covered;
    leaf->childHit = c.childHit;
    // Has to come after the focus changes and before the call, so that the log holds only what the
    // call under test causes.
    theLog.Clear();
    EXPECT_EQ(leaf->CallWantsFocusOnPress(), c.expected);
    // The focused view is asked only when everything else agrees.
    const bool asked = !theLog.Of(Op::MayYield).empty();
    // Holds only because the rows with otherFocused set pass every other condition. A new row
    // with, say, another view focused and the pointer outside would expect no question, and this
    // comparison would have to change.
    EXPECT_EQ(asked, c.otherFocused);
    if (asked) {
      EXPECT_EQ(theLog.Of(Op::MayYield, true), (Lines{"O"}));
    }
  }
}

}  // namespace
