// The mouse on the real program: moving, resizing and zooming the window, focusing the
// desktop, and the vertical scroll bar.
#include "tests/program/ProgramFixture.h"

namespace program {
namespace {

// Where the window's corners are on the screen, read from the frame characters.
struct Frame {
  int top = -1, left = -1, bottom = -1, right = -1;
  bool doubleLine = false;
};

class MouseTest : public ProgramTest {
 protected:
  std::optional<Frame> FindFrame() const {
    for (int r = 1; r < s->Rows(); ++r) {
      const std::string row = s->Row(r);
      for (int c = 0; c < s->Cols(); ++c) {
        const std::string ch = Columns(row, c, 1);
        if (ch != "╔" && ch != "┌") continue;
        Frame f;
        f.top = r;
        f.left = c;
        f.doubleLine = ch == "╔";
        const std::string topRight = f.doubleLine ? "╗" : "┐";
        for (int x = c + 1; x < s->Cols(); ++x) {
          if (Columns(row, x, 1) == topRight) f.right = x;
        }
        for (int y = r + 1; y < s->Rows(); ++y) {
          // The resize mark "/" stands in the bottom-right corner of a resizable window.
          if (f.right >= 0 && Columns(s->Row(y), f.right, 1) == "/") f.bottom = y;
        }
        return f;
      }
    }
    return std::nullopt;
  }

  bool WaitFrame(int top, int left, int bottom, int right, pty::Duration timeout = 3s) {
    return s->WaitFor(
        [&] {
          auto f = FindFrame();
          return f && f->top == top && f->left == left && f->bottom == bottom && f->right == right;
        },
        timeout);
  }

  std::string Describe() const {
    auto f = FindFrame();
    std::string out = f ? "frame " + std::to_string(f->top) + "," + std::to_string(f->left) +
                              " - " + std::to_string(f->bottom) + "," + std::to_string(f->right)
                        : "no frame";
    return out + "\n" + s->ScreenText();
  }
};

TEST_F(MouseTest, DragTitleMovesWindowAndUncoversTheDesktop) {
  StartAndComplete();
  s->Drag(1, 30, 5, 40);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        auto f = FindFrame();
        return f && f->top == 5 && f->left == 10;
      },
      3s))
      << Describe();
  // The window now starts on row 5, column 10: the desktop shows above and beside it.
  for (auto [row, col] : {std::pair{2, 5}, std::pair{4, 70}, std::pair{20, 3}}) {
    const pty::Cell c = s->CellAt(row, col);
    EXPECT_EQ(c.text, "▒") << row << "," << col;
    EXPECT_EQ(std::make_pair(c.fg, c.bg), std::make_pair(kBlue, kBlack));
  }
  EXPECT_EQ(TrimRight(s->Row(0)), Centred(kDoneText));
}

// A flick: the press on the title and the whole drag arrive before any pass has looked.
// The press is seen where the button went down, so the window moves the whole way, and
// is not taken for a click where the drag ended.
TEST_F(MouseTest, ADragBegunAtOnceAfterItsPressStartsWhereTheButtonWentDown) {
  StartAndComplete();
  s->SendMouseMove(1, 30);
  s->PumpFor(50ms);
  std::string flick = "\x1b[<0;31;2M";  // left button down, row 1, column 30
  for (int i = 1; i <= 10; ++i) {
    flick += "\x1b[<32;" + std::to_string(31 + i) + ";" + std::to_string(2 + (i + 1) / 2) + "M";
  }
  s->SendBytes(flick);  // the drag ends on row 6, column 40, the button still down
  ASSERT_TRUE(s->WaitFor(
      [&] {
        auto f = FindFrame();
        return f && f->top == 6 && f->left == 10;
      },
      3s))
      << Describe();
  s->SendMouseRelease(6, 40);
  s->PumpFor(100ms);
  auto f = FindFrame();
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(std::make_pair(f->top, f->left), std::make_pair(6, 10)) << Describe();
}

TEST_F(MouseTest, DragCornerResizesDownToTheMinimum) {
  StartAndComplete();
  s->Drag(24, 79, 15, 50);
  ASSERT_TRUE(WaitFrame(1, 0, 15, 50)) << Describe();
  ASSERT_TRUE(Indicator(15).has_value()) << s->Row(15);
  // Far beyond the minimum: 4 rows by 17 columns, with a two-column horizontal bar.
  // The pointer leaves the corner first: right after a capture the previous pass's
  // buttons still carry the capture mark, and a press there would not count as new.
  s->SendMouseMove(10, 60);
  s->PumpFor(30ms);
  s->Drag(15, 50, 2, 3);
  ASSERT_TRUE(WaitFrame(1, 0, 4, 16)) << Describe();
  EXPECT_EQ(Columns(s->Row(4), 14, 3), "←→/");
  EXPECT_EQ(s->CellAt(10, 30).text, "▒");
}

TEST_F(MouseTest, RightClickOnTitleZoomsAndRestores) {
  StartAndComplete();
  s->Drag(24, 79, 15, 50);
  ASSERT_TRUE(WaitFrame(1, 0, 15, 50)) << Describe();
  s->Click(1, 20, pty::MouseButton::Right);
  ASSERT_TRUE(WaitFrame(1, 0, 24, 79)) << Describe();
  s->Click(1, 20, pty::MouseButton::Right);
  ASSERT_TRUE(WaitFrame(1, 0, 15, 50)) << Describe();
}

// A click whose press and release reach the program within one pass (a touchpad's tap,
// a script's click: here both reports in one write) counts, and two of them are two:
// the host holds each button change until the program has seen the one before it, and
// no longer. A click on the down arrow scrolls a line and no more (a release held for
// good would keep it scrolling). Right clicks on the title toggle the zoom, so the frame
// tells how many arrived: one zooms, a double click zooms out and in again, one more
// restores. Each waits until the one before has had its passes, so that no two could
// run together unnoticed.
TEST_F(MouseTest, QuickClicksAreNeverLost) {
  StartAndComplete();
  ASSERT_TRUE(WaitIndicator(0, 0)) << s->Row(24);
  s->SendBytes("\x1b[<0;80;24M\x1b[<0;80;24m");  // left button, row 23, column 79
  const auto scrolled = WaitIndicatorChange();
  ASSERT_TRUE(scrolled) << "a quick click on the arrow: " << s->Row(24);
  s->PumpFor(500ms);
  EXPECT_EQ(Indicator(), scrolled);
  EXPECT_LE(scrolled->first, 2);  // a line for each pass that saw the button down

  s->Drag(24, 79, 15, 50);
  ASSERT_TRUE(WaitFrame(1, 0, 15, 50)) << Describe();
  const std::string click = "\x1b[<2;21;2M\x1b[<2;21;2m";  // right button, row 1, column 20
  s->SendBytes(click);
  ASSERT_TRUE(WaitFrame(1, 0, 24, 79)) << Describe();
  s->PumpFor(200ms);
  s->SendBytes(click + click);
  s->PumpFor(300ms);
  EXPECT_TRUE(WaitFrame(1, 0, 24, 79, 0ms)) << "a double click is two: " << Describe();
  s->SendBytes(click);
  EXPECT_TRUE(WaitFrame(1, 0, 15, 50)) << Describe();
}

TEST_F(MouseTest, ClickBesideTheWindowFocusesTheDesktop) {
  StartAndComplete();
  s->Drag(24, 79, 15, 50);
  ASSERT_TRUE(WaitFrame(1, 0, 15, 50)) << Describe();
  s->Click(20, 70);
  ASSERT_TRUE(s->WaitFor([&] { return FindFrame() && !FindFrame()->doubleLine; }, 3s))
      << Describe();
  // Not on the focus path: single line, light grey on blue, no position indicator.
  const pty::Cell frame = s->CellAt(1, 0);
  EXPECT_EQ(std::make_pair(frame.fg, frame.bg), std::make_pair(kLightGrey, kBlue));
  EXPECT_FALSE(Indicator(15).has_value()) << s->Row(15);
  // A click into the pane brings the focus back.
  s->Click(5, 10);
  EXPECT_TRUE(s->WaitFor([&] { return FindFrame() && FindFrame()->doubleLine; }, 3s)) << Describe();
}

TEST_F(MouseTest, ThumbDragScrollsToTheEnd) {
  StartAndComplete();
  const std::vector<std::string>& report = ExpectedReport();
  const int lastLine = static_cast<int>(report.size()) - 1;
  // The vertical bar's track runs from row 3 to row 22 of column 79; the thumb starts on
  // row 3 and the bottom of the track stands for the last line.
  s->Drag(3, 79, 22, 79);
  ASSERT_TRUE(WaitIndicator(lastLine, 0)) << s->Row(24);
  s->PumpFor(50ms);
  EXPECT_EQ(PaneRows().back(), kSummary);
  EXPECT_EQ(Columns(s->Row(22), 79, 1), "░");
  // Back to the top by dragging the other way.
  s->Drag(22, 79, 3, 79);
  EXPECT_TRUE(WaitIndicator(0, 0)) << s->Row(24);
}

TEST_F(MouseTest, HoldingTheDownArrowKeepsScrolling) {
  StartAndComplete();
  s->SendMouseMove(23, 79);
  s->PumpFor(30ms);
  s->SendMousePress(23, 79);
  s->PumpFor(400ms);
  const int early = Indicator().value_or(std::make_pair(0, 0)).first;
  s->PumpFor(600ms);
  const int later = Indicator().value_or(std::make_pair(0, 0)).first;
  s->SendMouseRelease(23, 79);
  s->PumpFor(100ms);
  const int released = Indicator().value_or(std::make_pair(0, 0)).first;
  s->PumpFor(300ms);
  EXPECT_GT(early, 0);
  EXPECT_GT(later, early);
  EXPECT_EQ(Indicator().value_or(std::make_pair(0, 0)).first, released);
  // The pane followed the cursor down: its top row is no longer line 0 once the cursor
  // passed the bottom row.
  if (released > 21) {
    EXPECT_EQ(PaneRows().back(), ExpectedReport()[static_cast<std::size_t>(released)]);
  }
}

// A click with another button than the left one on the bar takes the focus only while
// it is held: the keys go on moving the pane's cursor afterwards.
TEST_F(MouseTest, ARightClickOnTheScrollBarLeavesTheKeysWithThePane) {
  StartAndComplete();
  ASSERT_TRUE(WaitIndicator(0, 0)) << s->Row(24);
  s->Click(10, 79, pty::MouseButton::Right);
  s->PumpFor(100ms);
  for (int i = 0; i < 3; ++i) s->SendKey(pty::Key::Down);
  EXPECT_TRUE(WaitIndicator(3, 0)) << s->Row(24);
}

}  // namespace
}  // namespace program
