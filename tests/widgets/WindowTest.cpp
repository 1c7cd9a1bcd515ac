#include <gtest/gtest.h>

#include <string>

#include "tests/widgets/WidgetFixture.h"
#include "views/Capture.h"
#include "views/Walks.h"
#include "widgets/CloseBox.h"
#include "widgets/ScrollBar.h"
#include "widgets/StatusLine.h"
#include "widgets/TextPane.h"
#include "widgets/Window.h"

namespace {

using widgets_test::GuiFixture;

// Windows live in a plain container over rows 1 to 24, as the solver's does, so window
// coordinates (x, y) are screen cell (x, y + 1).
class WindowTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    container = View::Init(root, 0, 1, 24, 80);
  }
  Window* Make(std::int16_t x, std::int16_t y, std::int16_t height, std::int16_t width,
               bool hasCloseBox = false, bool movable = true, bool resizable = true) {
    Window* window = Window::Init(container, x, y, height, width, "Test"_cp437, movable, resizable,
                                  hasCloseBox, &style->windowEntry, false, 65535, 255);
    Focus(window->pane);
    Redraw();
    return window;
  }

  View* container = nullptr;
};

TEST_F(WindowTest, ActiveWindowDrawsTheDoubleFrameWithThePositionIndicator) {
  Make(2, 2, 8, 30);
  EXPECT_EQ(Rect(2, 3, 8, 30),
            "╔═══════════[Test]═══════════╗\n"
            "║                            ↑\n"
            "║                            ░\n"
            "║                            ░\n"
            "║                            ░\n"
            "║                            ░\n"
            "║                            ↓\n"
            "╚═════[0:0]═══←░░░░░░░░░░░░░→/\n");
  EXPECT_EQ(host.AttrAt(2, 3), 0x1E);
  EXPECT_EQ(host.AttrAt(3 + 4, 10), 0x1E);  // the indicator
  EXPECT_EQ(host.AttrAt(3, 4), 0x4E);       // the pane's cursor
}

TEST_F(WindowTest, InactiveWindowDrawsTheSingleFrameWithoutIndicator) {
  Window* window = Make(2, 2, 8, 30, false, true, false);
  Unfocus(window->pane);
  Redraw();
  EXPECT_EQ(Text(2, 3, 30), "┌───────────[Test]───────────┐");
  EXPECT_EQ(Text(2, 10, 30), "└─────────────←░░░░░░░░░░░░░→┘");  // not resizable: no "/"
  EXPECT_EQ(host.AttrAt(2, 3), 0x17);
}

TEST_F(WindowTest, FrameAttributeTellsWhetherTheWindowItselfIsFocused) {
  style->windowEntry.frame[0] = 0x1F;  // make "focused itself" visible
  Window* window = Make(2, 2, 8, 30);
  EXPECT_EQ(host.AttrAt(2, 3), 0x1E);
  Mouse(2, 6, 1);  // press on the left border
  EXPECT_TRUE(window->focused);
  EXPECT_EQ(host.AttrAt(2, 3), 0x1F);
  Mouse(2, 6, 0);  // release: the focus goes back to the pane
  EXPECT_TRUE(window->pane->focused);
  EXPECT_EQ(host.AttrAt(2, 3), 0x1E);
}

// The frame, the resize corner and the position indicator share one attribute: frame
// byte 0 while the window itself is focused, 1 while a view inside it is, 2 otherwise.
TEST_F(WindowTest, EveryFramePartTakesTheAttributeOfTheFocusState) {
  style->windowEntry.frame[0] = 0x1F;
  style->windowEntry.frame[1] = 0x1B;
  style->windowEntry.frame[2] = 0x13;
  Window* window = Make(2, 2, 8, 30);  // screen cells (2, 3) to (31, 10)
  struct Case {
    const char* state;
    View* focus;
    std::uint8_t attribute;
    const char* bottomLeft;  // the bottom row's first eight cells
  } cases[] = {
      {"the window itself", window, 0x1F, "╚═════[0"},
      {"its pane", window->pane, 0x1B, "╚═════[0"},
      {"nothing", nullptr, 0x13, "└───────"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    if (c.focus != nullptr) {
      Focus(c.focus);
    } else {
      Unfocus(FocusedView());
    }
    // Draw without a pass that could hand the window's focus on to the pane.
    DrawWalk(root);
    FlushScreen();
    EXPECT_EQ(Text(2, 10, 8), c.bottomLeft);
    EXPECT_EQ(Text(31, 10, 1), "/");
    for (const auto& [column, row] : {std::pair{2, 3}, {31, 3}, {2, 10}, {31, 10}, {7, 10}}) {
      EXPECT_EQ(host.AttrAt(column, row), c.attribute) << column << "," << row;
    }
  }
}

TEST_F(WindowTest, IndicatorKeepsItsColonInColumnEight) {
  Window* window = Make(0, 0, 24, 80);
  for (int i = 0; i < 20; ++i) window->AppendText("x\r"_cp437);
  for (int i = 0; i < 12; ++i) Key(KeyDown);
  for (int i = 0; i < 3; ++i) Key(KeyRight);
  EXPECT_EQ(Text(4, 24, 8), "═[12:3]═");  // "[" in column 5
  Key(KeyUp);
  Key(KeyUp);
  Key(KeyUp);
  EXPECT_EQ(Text(4, 24, 8), "══[9:3]═");
}

TEST_F(WindowTest, LayoutFollowsTheSizeDownToTheMinimum) {
  Window* window = Make(0, 0, 24, 80);
  EXPECT_EQ(window->pane->height, 22);
  EXPECT_EQ(window->pane->width, 78);
  EXPECT_EQ(window->verticalBar->x, 79);
  EXPECT_EQ(window->verticalBar->height, 22);
  EXPECT_EQ(window->horizontalBar->y, 23);
  EXPECT_EQ(window->horizontalBar->width, 65);

  Resize(window, 2, 5);  // below the minimum: 4 × 17
  EXPECT_EQ(window->height, 4);
  EXPECT_EQ(window->width, 17);
  EXPECT_EQ(window->horizontalBar->width, 2);
  EXPECT_EQ(window->verticalBar->x, 16);
  EXPECT_EQ(window->pane->width, 15);
  Redraw();
  EXPECT_EQ(Text(0, 4, 17), "╚═════[0:0]═══←→/");

  Resize(window, 100, 100);  // at most the parent
  EXPECT_EQ(window->height, 24);
  EXPECT_EQ(window->width, 80);
}

TEST_F(WindowTest, MoveLimitsKeepOneColumnAndTheTitleRowOverTheParent) {
  Window* window = Make(0, 0, 10, 40);
  MoveTo(window, -100, -5);
  EXPECT_EQ(window->x, 1 - 40);
  EXPECT_EQ(window->y, 0);
  MoveTo(window, 500, 500);
  EXPECT_EQ(window->x, 79);
  EXPECT_EQ(window->y, 23);
}

TEST_F(WindowTest, TitleDragMovesTheWindow) {
  Window* window = Make(5, 3, 10, 40);
  Mouse(15, 4, 1);  // title row
  EXPECT_EQ(MoveCaptureView(), window);
  Mouse(35, 8, 1);
  EXPECT_EQ(window->x, 25);
  EXPECT_EQ(window->y, 7);
  Mouse(35, 8, 0);
  EXPECT_EQ(MoveCaptureView(), nullptr);
  Mouse(36, 9, 0);
  EXPECT_TRUE(window->pane->focused);
}

TEST_F(WindowTest, PressOnTheTitleWithTheButtonAlreadyDownStartsNoMove) {
  Window* window = Make(5, 3, 10, 40);
  Mouse(15, 8, 1);  // in the pane
  Mouse(15, 4, 1);  // dragged onto the title
  Mouse(25, 4, 1);
  EXPECT_EQ(MoveCaptureView(), nullptr);
  EXPECT_EQ(window->x, 5);
}

// The window holds the focus itself while the button stays down on its border; dragged
// from there onto the title or the corner, the button was already down in the previous
// pass, so neither a move nor a resize begins.
TEST_F(WindowTest, DraggingFromTheBorderOntoTitleOrCornerStartsNothing) {
  struct Case {
    const char* onto;
    int column, row;
  } cases[] = {{"title", 15, 4}, {"corner", 44, 13}};
  Window* window = Make(5, 3, 10, 40);  // screen cells (5, 4) to (44, 13)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onto);
    Mouse(5, 8, 1);  // the left border
    ASSERT_TRUE(window->focused);
    Mouse(c.column, c.row, 1);
    EXPECT_TRUE(window->focused);
    EXPECT_EQ(MoveCaptureView(), nullptr);
    EXPECT_EQ(ResizeCaptureView(), nullptr);
    Mouse(c.column, c.row, 0);
    EXPECT_EQ(window->x, 5);
    EXPECT_EQ(window->width, 40);
  }
}

// Beginning a drag leaves the zoomed state without restoring, so the next right-click
// zooms again from where the window now is.
TEST_F(WindowTest, ADragEndsTheZoomWithoutRestoring) {
  Window* window = Make(5, 3, 10, 40);
  Click(15, 4, 2);
  ASSERT_TRUE(window->zoomed);
  Mouse(20, 1, 1);  // the zoomed window's title
  EXPECT_FALSE(window->zoomed);
  Mouse(30, 3, 1);
  Mouse(30, 3, 0);
  EXPECT_EQ(window->x, 10);
  EXPECT_EQ(window->y, 2);
  EXPECT_EQ(window->height, 24);  // still the zoomed size

  Click(30, 3, 2);  // zooms again, saving the rectangle it has now
  EXPECT_TRUE(window->zoomed);
  EXPECT_EQ(window->x, 0);
  Click(30, 1, 2);
  EXPECT_FALSE(window->zoomed);
  EXPECT_EQ(window->x, 10);
  EXPECT_EQ(window->y, 2);
  EXPECT_EQ(window->height, 24);
  EXPECT_EQ(window->width, 80);
}

TEST_F(WindowTest, CornerDragResizesTheWindow) {
  Window* window = Make(5, 3, 10, 40);
  Mouse(44, 13, 1);  // bottom-right corner
  EXPECT_EQ(ResizeCaptureView(), window);
  Mouse(54, 15, 1);
  EXPECT_EQ(window->height, 12);
  EXPECT_EQ(window->width, 50);
  EXPECT_EQ(window->pane->width, 48);
  EXPECT_EQ(window->verticalBar->x, 49);
  EXPECT_EQ(window->horizontalBar->width, 35);
  Mouse(20, 2, 1);  // far past the minimum
  EXPECT_EQ(window->height, 4);
  EXPECT_EQ(window->width, 17);
  Mouse(20, 2, 0);
  EXPECT_EQ(ResizeCaptureView(), nullptr);
}

// Terminals report no motion inside a cell, so the next drag often starts on the very
// cell where the last one ended; the marker the ended capture leaves in the previous
// buttons is no button held.
TEST_F(WindowTest, ASecondDragStartsOnTheCellWhereTheFirstEnded) {
  Window* window = Make(5, 3, 10, 40);
  Mouse(15, 4, 1);  // the title
  Mouse(35, 8, 1);
  Mouse(35, 8, 0);  // the window now at (25, 7): the pointer is on its title
  ASSERT_EQ(MoveCaptureView(), nullptr);
  Mouse(35, 8, 1);
  EXPECT_EQ(MoveCaptureView(), window);
  Mouse(40, 10, 1);
  EXPECT_EQ(window->x, 30);
  EXPECT_EQ(window->y, 9);
  Mouse(40, 10, 0);

  Mouse(69, 19, 1);  // the corner, now at screen cell (69, 19)
  ASSERT_EQ(ResizeCaptureView(), window);
  Mouse(74, 21, 1);
  Mouse(74, 21, 0);  // 12 rows by 45 columns: the corner is under the pointer again
  ASSERT_EQ(window->width, 45);
  ASSERT_EQ(ResizeCaptureView(), nullptr);
  Mouse(74, 21, 1);
  EXPECT_EQ(ResizeCaptureView(), window);
  Mouse(70, 20, 1);
  EXPECT_EQ(window->height, 11);
  EXPECT_EQ(window->width, 41);
}

// A bar, an arrow or the close box takes the focus on any button, and gives the keys
// back to the pane once no button is held, whichever button it was; so the window goes
// on remembering the pane, and a click on its frame sends the focus there too.
TEST_F(WindowTest, EveryPartGivesTheKeysBackOnceTheButtonIsLetGo) {
  struct Part {
    const char* name;
    int column, row;
  } parts[] = {{"vertical track", 44, 8},    {"up arrow", 44, 5},    {"down arrow", 44, 12},
               {"horizontal track", 30, 13}, {"left arrow", 19, 13}, {"right arrow", 43, 13},
               {"close box", 8, 4}};
  const std::uint16_t buttons[] = {1, 2, 4, 2 | 4};
  Window* window = Make(5, 3, 10, 40, true);  // screen cells (5, 4) to (44, 13)
  for (const Part& part : parts) {
    for (const std::uint16_t button : buttons) {
      SCOPED_TRACE(std::string(part.name) + ", buttons " + std::to_string(button));
      Mouse(part.column, part.row, button);
      ASSERT_FALSE(window->pane->focused);  // the part took it
      Mouse(part.column, part.row, 0);
      // The middle button's release is no event of its own: the next motion tells it.
      if (button == 4) Mouse(20, 8, 0);
      EXPECT_TRUE(window->pane->focused);
      EXPECT_EQ(window->rememberedChild, window->pane);
      Click(5, 8);  // the left border
      EXPECT_TRUE(window->pane->focused);
    }
  }
}

TEST_F(WindowTest, RightClickOnTheTitleZoomsAndRestores) {
  Window* window = Make(5, 3, 10, 40);
  Click(15, 4, 2);
  EXPECT_TRUE(window->zoomed);
  EXPECT_EQ(window->x, 0);
  EXPECT_EQ(window->y, 0);
  EXPECT_EQ(window->height, 24);
  EXPECT_EQ(window->width, 80);
  EXPECT_EQ(window->horizontalBar->width, 65);
  EXPECT_TRUE(window->pane->focused);

  Click(15, 1, 2);
  EXPECT_FALSE(window->zoomed);
  EXPECT_EQ(window->x, 5);
  EXPECT_EQ(window->y, 3);
  EXPECT_EQ(window->height, 10);
  EXPECT_EQ(window->width, 40);
}

TEST_F(WindowTest, RightClickWhileAnotherButtonIsHeldDoesNothing) {
  Window* window = Make(5, 3, 10, 40);
  Mouse(15, 4, 4);  // middle button on the title
  Mouse(15, 4, 2);  // then the right one, the middle still down in the last pass
  EXPECT_FALSE(window->zoomed);
  EXPECT_EQ(window->width, 40);
}

TEST_F(WindowTest, ZoomOfAFixedWindowChangesOnlyWhatItMay) {
  Window* window = Make(5, 3, 10, 40, false, false, true);
  Click(15, 4, 2);
  EXPECT_EQ(window->x, 5);  // not movable
  EXPECT_EQ(window->width, 80);
  Mouse(15, 4, 1);  // a left press on the title starts no move either
  EXPECT_EQ(MoveCaptureView(), nullptr);
}

TEST_F(WindowTest, ZoomOfAMovableFixedSizeWindowOnlyMovesIt) {
  Window* window = Make(5, 3, 10, 40, false, true, false);
  Click(15, 4, 2);
  EXPECT_TRUE(window->zoomed);
  EXPECT_EQ(window->x, 0);
  EXPECT_EQ(window->y, 0);
  EXPECT_EQ(window->height, 10);
  EXPECT_EQ(window->width, 40);
  Click(10, 1, 2);  // its title, now at the top
  EXPECT_FALSE(window->zoomed);
  EXPECT_EQ(window->x, 5);
  EXPECT_EQ(window->y, 3);
  EXPECT_EQ(window->height, 10);
  EXPECT_EQ(window->width, 40);
}

// In a parent smaller than the minimum the minimum wins, both ways of asking.
TEST_F(WindowTest, TheMinimumSizeWinsOverASmallerParent) {
  View* small = View::Init(root, 0, 0, 3, 10);
  Window* window = Window::Init(small, 0, 0, 3, 10, "W"_cp437, true, true, false,
                                &style->windowEntry, false, 65535, 255);
  Resize(window, 20, 50);
  EXPECT_EQ(window->height, 4);
  EXPECT_EQ(window->width, 17);
  Resize(window, 1, 1);
  EXPECT_EQ(window->height, 4);
  EXPECT_EQ(window->width, 17);
}

// The frame under the pointer shows it, whatever the window's focus.
TEST_F(WindowTest, TheFrameShowsThePointerMark) {
  Window* window = Make(5, 3, 10, 40);
  Mouse(5, 8, 0);  // the left border
  EXPECT_EQ(host.AttrAt(5, 8), 0x61);
  EXPECT_EQ(host.AttrAt(5, 7), 0x1E);
  Mouse(7, 13, 0);  // the bottom border, left of the position indicator
  EXPECT_EQ(host.AttrAt(7, 13), 0x61);
  EXPECT_EQ(host.AttrAt(5, 8), 0x1E);
  Unfocus(window->pane);
  Mouse(5, 9, 0);
  EXPECT_EQ(host.AttrAt(5, 9), static_cast<std::uint8_t>(~(0x17 | 0x80)));
}

// Given the focus itself, the window comes to the front as when a view inside it is.
TEST_F(WindowTest, FocusOnTheWindowItselfBringsItToTheFront) {
  Window* lower = Make(0, 0, 10, 30);
  Window* upper = Make(10, 2, 10, 30);
  ASSERT_EQ(container->lastChild, upper);
  Focus(lower);
  EXPECT_EQ(container->lastChild, lower);
}

TEST_F(WindowTest, TheVerticalBarsArrowsFollowAResize) {
  Window* window = Make(5, 3, 10, 40);
  Resize(window, 15, 40);
  ScrollBar* bar = window->verticalBar;
  EXPECT_EQ(bar->height, 13);
  EXPECT_EQ(bar->minusArrow->y, 0);
  EXPECT_EQ(bar->plusArrow->y, 12);
  EXPECT_EQ(bar->plusArrow->height, 1);
  EXPECT_EQ(bar->plusArrow->width, 1);
  Redraw();
  EXPECT_EQ(Text(44, 5, 1), "↑");
  EXPECT_EQ(Text(44, 17, 1), "↓");
  EXPECT_EQ(Text(44, 12, 1), "░");  // where the arrow was before
}

TEST_F(WindowTest, CloseBoxShowsOnlyOnTheFocusPathAndOnlyWhenWanted) {
  Window* plain = Make(0, 0, 10, 30);
  EXPECT_FALSE(plain->closeBox->visible);
  EXPECT_EQ(Text(2, 1, 3), "═══");

  Window* boxed = Make(40, 0, 10, 30, true);
  EXPECT_TRUE(boxed->closeBox->visible);
  EXPECT_EQ(Text(42, 1, 3), "[■]");

  StatusLine* line = StatusLine::Init(root, 0, 0, 80, "S"_cp437, &style->statusEntry, 0);
  Click(5, 0);
  ASSERT_TRUE(line->focused);
  EXPECT_FALSE(boxed->closeBox->visible);
  EXPECT_EQ(Text(42, 1, 3), "───");

  Focus(plain->pane);
  Redraw();
  EXPECT_FALSE(plain->closeBox->visible);
}

TEST_F(WindowTest, FocusBringsTheWindowToTheFront) {
  Window* lower = Make(0, 0, 10, 30);
  Window* upper = Make(10, 2, 10, 30);
  EXPECT_EQ(container->lastChild, upper);
  Click(3, 5);  // a part of the lower window that the upper one does not cover
  EXPECT_EQ(container->lastChild, lower);
  EXPECT_TRUE(lower->pane->focused);
  EXPECT_EQ(lower->rememberedChild, lower->pane);
}

TEST_F(WindowTest, ForgetChildClearsOnlyTheRememberedOne) {
  Window* window = Make(0, 0, 10, 30);
  window->ForgetChild(window->verticalBar);
  EXPECT_EQ(window->rememberedChild, window->pane);
  window->ForgetChild(window->pane);
  EXPECT_EQ(window->rememberedChild, nullptr);
  window->SetRememberedChild(window->pane);
  EXPECT_EQ(window->rememberedChild, window->pane);
}

TEST_F(WindowTest, AccessorsAndReadOnly) {
  Window* window = Window::Init(container, 0, 0, 10, 30,
                                "Lösungen zum 8-Damen-Problem, ein sehr langer Titel, der "
                                "weit über achtzig Zeichen hinausgeht und abgeschnitten wird"_cp437,
                                true, false, false, &style->windowEntry, true, 65535, 255);
  EXPECT_EQ(window->Title().Length(), 80u);
  EXPECT_EQ(window->FrameStyleRef(), &style->windowEntry.frame);
  EXPECT_FALSE(window->Resizable());
  EXPECT_TRUE(window->pane->editable);
  window->SetReadOnly();
  EXPECT_FALSE(window->pane->editable);
}

TEST_F(WindowTest, ChildrenStackBarsBelowPaneBelowCloseBox) {
  Window* window = Make(0, 0, 10, 30, true);
  const View* order[] = {window->horizontalBar, window->verticalBar, window->pane,
                         window->closeBox};
  const View* child = window->firstChild;
  for (const View* expected : order) {
    ASSERT_EQ(child, expected);
    child = child->next;
  }
  EXPECT_EQ(child, nullptr);
}

}  // namespace
