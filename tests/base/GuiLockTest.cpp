/*
 * Pins the GUI lock as a counter, so that nested locks need as many unlocks, and the redraw
 * request as one flag that reading with exchange clears.
 */
#include <gtest/gtest.h>

#include "views/gui_lock/GuiLock.h"

namespace {

TEST(GuiLock, NestsAndReturnsToZero) {
  ASSERT_EQ(GuiLock.load(), 0);
  LockGui();
  LockGui();
  EXPECT_EQ(GuiLock.load(), 2);
  UnlockGui();
  EXPECT_EQ(GuiLock.load(), 1);
  UnlockGui();
  EXPECT_EQ(GuiLock.load(), 0);
}

TEST(GuiLock, RedrawRequestsCollapseIntoOne) {
  RedrawPending = false;
  RequestRedraw();
  RequestRedraw();
  RequestRedraw();
  EXPECT_TRUE(RedrawPending.exchange(false));
  EXPECT_FALSE(RedrawPending.load());
}

}  // namespace
