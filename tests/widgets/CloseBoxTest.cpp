#include <gtest/gtest.h>

#include "tests/widgets/WidgetFixture.h"
#include "widgets/CloseBox.h"
#include "widgets/TextPane.h"
#include "widgets/Window.h"

namespace {

using widgets_test::GuiFixture;

/// A window that counts its close requests.
class RecordingWindow : public Window {
 public:
  static RecordingWindow* Make(View* parent, const WindowStyle* style) {
    auto* window = ::new (pc::GetMem(sizeof(RecordingWindow))) RecordingWindow();
    window->InitWindow(parent, 5, 3, 10, 40, "Box"_cp437, true, true, true, style, false, 65535,
                       255);
    return window;
  }
  void CloseRequested() override { ++closeRequests; }
  int closeRequests = 0;

 protected:
  ~RecordingWindow() = default;
};

// The window sits at (5, 3) of a container on rows 1 to 24: its close box covers
// screen cells 7 to 9 of row 4.
class CloseBoxTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    View* container = View::Init(root, 0, 1, 24, 80);
    window = RecordingWindow::Make(container, &style->windowEntry);
    box = window->closeBox;
    Focus(window->pane);
    Redraw();
  }

  RecordingWindow* window = nullptr;
  CloseBox* box = nullptr;
};

TEST_F(CloseBoxTest, PressAndReleaseOnTheBoxClicks) {
  EXPECT_EQ(Text(7, 4, 3), "[■]");
  EXPECT_EQ(Attrs(7, 4, 1, 3), "1E 1E 1E\n");
  Mouse(8, 4, 1);
  EXPECT_TRUE(box->focused);
  EXPECT_TRUE(box->pressed);
  EXPECT_EQ(Text(7, 4, 3), "[*]");
  EXPECT_EQ(Attrs(7, 4, 1, 3), "1E 61 1E\n");  // the pointer on the middle cell
  EXPECT_EQ(window->closeRequests, 0);
  Mouse(8, 4, 0);
  EXPECT_EQ(window->closeRequests, 1);
  EXPECT_FALSE(box->pressed);
  EXPECT_EQ(Text(7, 4, 3), "[■]");
}

TEST_F(CloseBoxTest, MovingOffBeforeTheReleaseCancels) {
  Mouse(8, 4, 1);
  Mouse(20, 8, 1);
  EXPECT_TRUE(box->pressed);  // still held
  Mouse(20, 8, 0);
  EXPECT_EQ(window->closeRequests, 0);
  EXPECT_FALSE(box->pressed);
  EXPECT_EQ(Text(7, 4, 3), "[■]");
}

TEST_F(CloseBoxTest, ComingBackBeforeTheReleaseStillClicks) {
  Mouse(8, 4, 1);
  Mouse(20, 8, 1);
  Mouse(9, 4, 1);
  Mouse(9, 4, 0);
  EXPECT_EQ(window->closeRequests, 1);
}

// Without the focus the box ignores the buttons: a release then neither clicks nor lets
// go, and the box stays down until it holds the focus again in a pass without buttons.
TEST_F(CloseBoxTest, ABoxThatLosesTheFocusStaysPressed) {
  Mouse(8, 4, 1);
  ASSERT_TRUE(box->pressed);
  Focus(window->pane);
  Mouse(8, 4, 0);
  EXPECT_TRUE(box->pressed);
  EXPECT_EQ(window->closeRequests, 0);
  EXPECT_EQ(Text(7, 4, 3), "[*]");

  Mouse(8, 4, 2);  // the right button gives it the focus back without a new press
  EXPECT_TRUE(box->focused);
  EXPECT_TRUE(box->pressed);
  Mouse(8, 4, 0);
  EXPECT_FALSE(box->pressed);
  EXPECT_EQ(window->closeRequests, 1);
  EXPECT_EQ(Text(7, 4, 3), "[■]");
}

TEST_F(CloseBoxTest, RightButtonFocusesWithoutPressing) {
  Mouse(8, 4, 2);
  EXPECT_TRUE(box->focused);
  EXPECT_FALSE(box->pressed);
  Mouse(8, 4, 0);
  EXPECT_EQ(window->closeRequests, 0);
}

TEST_F(CloseBoxTest, ACaptureNeverPressesTheBox) {
  Focus(box);
  box->pointerInside = true;
  box->covered = false;
  box->childHit = false;
  box->pointerButtons = 1 + 128;
  box->HandlePointer();
  EXPECT_FALSE(box->pressed);
  box->pointerButtons = 1;  // the same state without the marker presses
  box->HandlePointer();
  EXPECT_TRUE(box->pressed);
}

TEST_F(CloseBoxTest, PlainWindowCloseRequestDoesNothing) {
  Window* plain = Window::Init(root, 40, 10, 8, 30, "P"_cp437, true, true, true,
                               &style->windowEntry, false, 65535, 255);
  plain->closeBox->Click();  // empty in Window: nothing changes
  EXPECT_TRUE(plain->visible);
  EXPECT_EQ(plain->width, 30);
}

}  // namespace
