#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/Cp437.h"
#include "tests/support/TickStorm.h"
#include "tests/widgets/WidgetFixture.h"
#include "views/gui_lock/GuiLock.h"
#include "widgets/StatusLine.h"
#include "widgets/TextPane.h"
#include "widgets/Window.h"

namespace {

using widgets_test::GuiFixture;

ShortString Repeat(char ch, int count) {
  ShortString s;
  for (int i = 0; i < count; ++i) s.Append(static_cast<std::uint8_t>(ch));
  return s;
}

// "0123456789" repeated: every character tells its position.
ShortString Digits(int count) {
  ShortString s;
  for (int i = 0; i < count; ++i) s.Append(static_cast<std::uint8_t>('0' + i % 10));
  return s;
}

class StatusLineTest : public GuiFixture {
 protected:
  StatusLine* Line(std::int16_t x, std::int16_t width, const ShortString& text,
                   std::uint8_t alignment) {
    StatusLine* line = StatusLine::Init(root, x, 0, width, text, &style->statusEntry, alignment);
    Redraw();
    return line;
  }
};

struct PlacementCase {
  const char* name;
  std::int16_t width;
  ShortString text;
  std::uint8_t alignment;
  int firstColumn;  // screen column of the first character shown, -1 for none
  int shownFrom;    // index of the first character shown
  int shownCount;
};

TEST_F(StatusLineTest, PlacesTheTextByAlignment) {
  const PlacementCase cases[] = {
      {"centred 29", 80, ">8-Damen-Problem berechnen..."_cp437, 1, 26, 0, 29},
      {"centred 55", 80, "100% Prozent berechnet...(Programm mit [ESC] beenden !)"_cp437, 1, 13, 0,
       55},
      {"left", 80, "abc"_cp437, 0, 0, 0, 3},
      {"right", 80, "abc"_cp437, 2, 77, 0, 3},
      {"right, 80 characters", 80, Digits(80), 2, 0, 0, 80},
      {"81 characters are cut", 80, Digits(81), 0, 0, 0, 80},
      {"odd width centred", 21, "abcd"_cp437, 1, 8, 0, 4},
      // 20 / 2 − 30 / 2 = −5: the clip cuts five characters off each end.
      {"over-wide centred", 20, Digits(30), 1, 0, 5, 20},
      // 20 − 27 = −7: the text ends at the line's end, its first seven characters cut.
      {"over-wide right", 20, Digits(27), 2, 0, 7, 20},
      {"unknown alignment", 80, "abc"_cp437, 3, -1, 0, 0},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    StatusLine* line = Line(0, c.width, c.text, c.alignment);
    const CountedString<80> shown = line->text;
    std::string expected(static_cast<std::size_t>(c.width), ' ');
    for (int i = 0; i < c.shownCount; ++i)
      expected[static_cast<std::size_t>(c.firstColumn + i)] =
          static_cast<char>(shown[c.shownFrom + i]);
    EXPECT_EQ(Text(0, 0, c.width), expected);
    for (int column = 0; column < c.width; ++column) ASSERT_EQ(host.AttrAt(column, 0), 0x1E);
    if (c.width < 80) {
      EXPECT_EQ(host.AttrAt(c.width, 0), 0x07);  // nothing beyond the line
    }
    line->Hide();
  }
}

TEST_F(StatusLineTest, TextIsCutToEightyCharacters) {
  StatusLine* line = Line(0, 80, Repeat('x', 100), 0);
  EXPECT_EQ(line->text.Length(), 80u);
  line->SetText(Repeat('y', 90));
  EXPECT_EQ(line->text.Length(), 80u);
  EXPECT_EQ(line->text[79], 'y');
}

TEST_F(StatusLineTest, SetTextRedrawsUnderTheLockAndAnEmptyTextLeavesBlanks) {
  StatusLine* line = Line(0, 80, "vorher"_cp437, 0);
  Pass();
  ASSERT_FALSE(RedrawPending.load());
  line->SetText("nachher"_cp437);
  EXPECT_EQ(GuiLock.load(), 0);
  EXPECT_TRUE(RedrawPending.load());
  Pass();
  EXPECT_EQ(Text(0, 0, 8), "nachher ");

  line->SetText(ShortString());
  Pass();
  EXPECT_EQ(Text(0, 0, 80), std::string(80, ' '));
  EXPECT_EQ(host.AttrAt(0, 0), 0x1E);
}

TEST_F(StatusLineTest, PointerShowsAsTheInvertedCell) {
  Line(0, 80, "Text"_cp437, 0);
  Mouse(2, 0, 0);
  EXPECT_EQ(host.CharAt(2, 0), 'x');
  EXPECT_EQ(host.AttrAt(2, 0), 0x61);
  EXPECT_EQ(host.AttrAt(1, 0), 0x1E);
}

// SetText holds the GUI lock while it changes the text, so a pass that a tick starts in
// the middle of it never draws half the old text and half the new.
std::atomic<int> drawsChecked{0};
std::atomic<int> mixedRows{0};

// Drawn after the line, every pass: looks at what the line has just drawn.
class RowChecker : public View {
 public:
  static RowChecker* Make(View* parent) {
    auto* view = ::new (pc::GetMem(sizeof(RowChecker))) RowChecker();
    view->InitView(parent, 0, 24, 1, 1);
    return view;
  }
  void Draw() override {
    const Cell* row = ScreenBufferCells();
    for (int column = 1; column < 80; ++column) {
      if (row[column].character != row[0].character) {
        mixedRows.fetch_add(1);
        break;
      }
    }
    drawsChecked.fetch_add(1);
  }
  bool HandlePointer() override {
    RequestRedraw();  // a drawing in every pass
    return false;
  }

 protected:
  ~RowChecker() = default;
};

TEST_F(StatusLineTest, APassNeverDrawsHalfASetText) {
  RowChecker::Make(root);
  StatusLine* line = Line(0, 80, Repeat('A', 80), 0);  // below the checker: drawn first
  const ShortString as = Repeat('A', 80);
  const ShortString bs = Repeat('B', 80);
  // More storms where a slow machine (a sanitizer build, say) drew less in one.
  for (int storms = 0; storms < 10 && drawsChecked.load() <= 500; ++storms) {
    test_support::TickStorm storm(20000);
    while (!storm.Done()) {
      line->SetText(bs);
      line->SetText(as);
    }
  }
  EXPECT_GT(drawsChecked.load(), 500);
  EXPECT_EQ(mixedRows.load(), 0);
}

// The attribute comes from the style at every drawing, so a changed style shows at the
// next redraw.
TEST_F(StatusLineTest, TheStyleIsReadOnEveryDraw) {
  Line(0, 80, "Text"_cp437, 0);
  ASSERT_EQ(host.AttrAt(0, 0), 0x1E);
  style->statusEntry[0] = 0x4F;
  Redraw();
  EXPECT_EQ(host.AttrAt(0, 0), 0x4F);
  EXPECT_EQ(host.AttrAt(40, 0), 0x4F);
}

// A view above that takes the pointer but draws nothing there: the line below is covered
// and must not show the pointer.
class PointerTaker : public View {
 public:
  static PointerTaker* Make(View* parent, std::int16_t x, std::int16_t width) {
    auto* view = ::new (pc::GetMem(sizeof(PointerTaker))) PointerTaker();
    view->InitView(parent, x, 0, 1, width);
    return view;
  }
  bool HandlePointer() override { return pointerInside; }

 protected:
  ~PointerTaker() = default;
};

TEST_F(StatusLineTest, NoPointerMarkWhileCovered) {
  StatusLine* line = StatusLine::Init(root, 0, 0, 80, "Text"_cp437, &style->statusEntry, 0);
  PointerTaker* above = PointerTaker::Make(root, 10, 10);  // created last: lowest
  above->BringToFront();
  Redraw();
  Mouse(12, 0, 0);
  EXPECT_TRUE(line->covered);
  EXPECT_EQ(host.AttrAt(12, 0), 0x1E);
  Mouse(2, 0, 0);  // beside the view above: the mark shows
  EXPECT_FALSE(line->covered);
  EXPECT_EQ(host.AttrAt(2, 0), 0x61);
}

TEST_F(StatusLineTest, TakesThePointerWheneverItIsInside) {
  StatusLine* line = Line(0, 80, "Text"_cp437, 0);
  Mouse(40, 0, 0);
  EXPECT_TRUE(line->pointerInside);
  EXPECT_TRUE(root->childHit);  // the root saw the pointer taken
  Mouse(40, 5, 0);
  EXPECT_FALSE(root->childHit);
}

TEST_F(StatusLineTest, LeftPressTakesTheFocusFromTheWindow) {
  Window* window = Window::Init(root, 0, 1, 24, 80, "W"_cp437, true, true, false,
                                &style->windowEntry, false, 65535, 255);
  StatusLine* line = Line(0, 80, "Status"_cp437, 1);
  Focus(window);
  Pass();  // no button: the window hands the focus to its pane
  ASSERT_TRUE(window->pane->focused);
  ASSERT_EQ(host.CharAt(0, 1), 0xC9);  // ╔: active

  Mouse(5, 0, 1);
  EXPECT_TRUE(line->focused);
  EXPECT_FALSE(window->active);
  Mouse(5, 0, 0);
  EXPECT_TRUE(line->focused);
  EXPECT_EQ(host.CharAt(0, 1), 0xDA);  // ┌: single frame
  EXPECT_EQ(host.AttrAt(0, 1), 0x17);
}

TEST_F(StatusLineTest, PressWhileAButtonWasAlreadyHeldDoesNotTakeTheFocus) {
  Window* window = Window::Init(root, 0, 1, 24, 80, "W"_cp437, true, true, false,
                                &style->windowEntry, false, 65535, 255);
  StatusLine* line = Line(0, 80, "Status"_cp437, 1);
  Focus(window);
  Pass();
  Mouse(10, 10, 1);  // pressed in the pane
  Mouse(10, 0, 1);   // dragged onto the line
  EXPECT_FALSE(line->focused);
  EXPECT_TRUE(window->pane->focused);
}

}  // namespace
