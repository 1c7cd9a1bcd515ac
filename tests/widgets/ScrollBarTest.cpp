#include <gtest/gtest.h>

#include <string>

#include "tests/widgets/WidgetFixture.h"
#include "views/Capture.h"
#include "widgets/ScrollBar.h"
#include "widgets/TextPane.h"

namespace {

using widgets_test::GuiFixture;

constexpr std::int32_t kNotCalled = -7;

class ScrollBarTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    // A pane with 300 lines and no bars of its own: a bar's ValueChanged shows as the
    // pane's cursor line (vertical) or column (horizontal).
    pane = TextPane::Init(root, 0, 1, 20, 40, nullptr, nullptr, nullptr, &style->windowEntry.pane,
                          false, 65535, 255);
    for (int i = 0; i < 299; ++i) pane->AppendText("\r"_cp437);
  }

  ScrollBar* Bar(std::int16_t x, std::int16_t y, std::int16_t height, std::int16_t width,
                 bool vertical, std::uint16_t maximum) {
    return ScrollBar::Init(root, x, y, height, width, vertical, maximum,
                           &style->windowEntry.scrollBar, pane);
  }

  // Screen cells along the bar that show the thumb (attribute 0Eh), as bar positions.
  std::string ThumbCells(const ScrollBar* bar) const {
    std::string cells;
    const int extent = bar->vertical ? bar->height : bar->width;
    for (int i = 0; i < extent; ++i) {
      const int column = bar->vertical ? bar->x : bar->x + i;
      const int row = bar->vertical ? bar->y + i : bar->y;
      if (host.AttrAt(column, row) == 0x0E) cells += std::to_string(i) + " ";
    }
    return cells;
  }

  TextPane* pane = nullptr;
};

TEST_F(ScrollBarTest, DrawsArrowsTrackAndThumb) {
  ScrollBar* bar = Bar(10, 24, 1, 10, false, 3);
  bar->SetValue(1);
  Redraw();
  // Maximum 3 on 8 track cells: a thumb of 5 cells starting at cell 2.
  EXPECT_EQ(Text(10, 24, 10), "←░░░░░░░░→");
  EXPECT_EQ(Attrs(10, 24, 1, 10), "01 01 0E 0E 0E 0E 0E 01 01 01\n");

  ScrollBar* vertical = Bar(70, 1, 5, 1, true, 0);
  Redraw();
  EXPECT_EQ(Rect(70, 1, 5, 1), "↑\n░\n░\n░\n↓\n");
  EXPECT_EQ(Attrs(70, 1, 5, 1), "01\n0E\n0E\n0E\n01\n");
  (void)vertical;
}

struct ThumbCase {
  bool vertical;
  std::int16_t extent;
  std::uint16_t maximum;
  std::int32_t value;
  const char* cells;
};

TEST_F(ScrollBarTest, ThumbFollowsValueAndMaximum) {
  const ThumbCase cases[] = {
      {true, 22, 0, 0, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 "},  // the whole track
      {true, 22, 5, 5, "6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 "},
      {true, 22, 5, 0, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 "},
      {true, 22, 100, 0, "1 "},
      {true, 22, 100, 100, "20 "},
      {true, 22, 100, 30, "7 "},  // Round(30 / (100 / 19)) + 1
      {true, 22, 20, 20, "20 "},  // maximum E − 2: one cell, scaled
      // Halves round away from zero, also where the whole below them is even.
      {true, 22, 38, 1, "2 "},    // Round(1 / (38 / 19)) = Round(0.5) = 1
      {true, 22, 38, 17, "10 "},  // Round(8.5) = 9
      {false, 65, 255, 255, "63 "},
      {false, 65, 255, 0, "1 "},
      {true, 3, 1000, 500, "1 "},  // too short to scale
  };
  for (const ThumbCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.vertical ? "vertical " : "horizontal ") << c.extent
                                      << ", maximum " << c.maximum << ", value " << c.value);
    ScrollBar* bar = c.vertical ? Bar(70, 1, c.extent, 1, true, c.maximum)
                                : Bar(10, 24, 1, c.extent, false, c.maximum);
    bar->SetValue(c.value);
    ASSERT_EQ(bar->value, c.value);
    Redraw();
    EXPECT_EQ(ThumbCells(bar), c.cells);
    bar->Hide();
  }
}

// SetMax takes any 32-bit maximum; the geometry and the drag must not overflow on it.
TEST_F(ScrollBarTest, TheLargestMaximumStillScalesTheThumbAndTheDrag) {
  constexpr std::int32_t kLargest = 2147483647;
  ScrollBar* bar = Bar(70, 1, 22, 1, true, 0);
  bar->SetMax(kLargest);
  bar->SetValue(kLargest);
  Redraw();
  EXPECT_EQ(ThumbCells(bar), "20 ");
  bar->SetValue(0);
  Redraw();
  EXPECT_EQ(ThumbCells(bar), "1 ");

  Focus(pane);
  Mouse(70, 1 + 20, 1);  // the last track cell
  EXPECT_EQ(bar->value, kLargest);
  Mouse(70, 24, 1);  // below the bar: clamped
  EXPECT_EQ(bar->value, kLargest);
  Mouse(70, 0, 1);  // above it
  EXPECT_EQ(bar->value, 0);
  Mouse(70, 0, 0);

  bar->SetValue(kLargest);
  SetRepeatPeriod(0);    // a pulse in every pass
  Mouse(70, 1 + 21, 1);  // the down arrow at the end of the range
  ASSERT_TRUE(bar->plusArrow->pressed);
  EXPECT_EQ(bar->value, kLargest);
  Mouse(70, 1 + 21, 0);
}

TEST_F(ScrollBarTest, SetValueClampsAndAlwaysReports) {
  ScrollBar* bar = Bar(70, 1, 22, 1, true, 50);
  struct Case {
    std::int32_t v, stored;
  } cases[] = {{-5, 0}, {60, 50}, {17, 17}, {17, 17}, {50, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    pane->cursorLine = kNotCalled;
    bar->SetValue(c.v);
    EXPECT_EQ(bar->value, c.stored);
    EXPECT_EQ(pane->cursorLine, c.stored);  // ValueChanged, also when nothing changed
  }
}

TEST_F(ScrollBarTest, SetMaxPullsTheValueBackOnlyBeyondMaximumPlusOne) {
  struct Case {
    std::int32_t value, newMax, maximum, stored, reported;
  } cases[] = {
      {10, 9, 9, 10, kNotCalled},  // one beyond stays
      {11, 9, 9, 9, 9},           {5, 20, 20, 5, kNotCalled},
      {5, -3, 0, 0, 0},           {1, -3, 0, 1, kNotCalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value << ", SetMax " << c.newMax);
    ScrollBar* bar = Bar(70, 1, 22, 1, true, 100);
    bar->SetValue(c.value);
    pane->cursorLine = kNotCalled;
    bar->SetMax(c.newMax);
    EXPECT_EQ(bar->maximum, c.maximum);
    EXPECT_EQ(bar->value, c.stored);
    EXPECT_EQ(pane->cursorLine, c.reported);
  }
}

TEST_F(ScrollBarTest, DraggingOnTheTrackSetsTheValueFromThePointer) {
  ScrollBar* bar = Bar(70, 1, 22, 1, true, 5);
  Focus(pane);
  Mouse(70, 1 + 10, 1);
  EXPECT_TRUE(bar->thumbHeld);
  EXPECT_EQ(bar->value, 2);  // (10 − 1) − (15 div 2)
  EXPECT_EQ(pane->cursorLine, 2);

  Mouse(70, 1 + 20, 1);
  EXPECT_EQ(bar->value, 5);  // 19 − 7 = 12, clamped
  Mouse(50, 1 + 3, 1);       // off the bar: the value still follows
  EXPECT_EQ(bar->value, 0);  // 2 − 7, clamped

  Mouse(50, 1 + 3, 0);
  EXPECT_FALSE(bar->thumbHeld);
  EXPECT_TRUE(pane->focused);  // the release hands the focus back
}

// The drag tests maximum < extent where the drawing tests maximum + 2 < extent, so at
// maximum extent − 2 and extent − 1 a one-cell thumb is still dragged by the first
// formula, whose halving truncates toward zero.
TEST_F(ScrollBarTest, DragFormulaByMaximum) {
  struct Case {
    std::int16_t extent;
    std::uint16_t maximum;
    std::int16_t p;  // pointer position along the bar
    std::int32_t value;
  } cases[] = {
      {22, 5, 10, 2},      // (10 − 1) − (15 div 2)
      {22, 19, 10, 9},     // (10 − 1) − (1 div 2)
      {22, 20, 10, 9},     // maximum E − 2: drawn scaled, dragged unscaled
      {22, 21, 10, 9},     // maximum E − 1: −1 div 2 is 0
      {22, 21, 20, 19},    // the last track cell: p − 1
      {22, 22, 10, 10},    // maximum E: Round(9 × (22 / 19))
      {22, 100, 8, 37},    // Round(7 × (100 / 19))
      {22, 100, 20, 100},  // the last track cell reaches the maximum
      {5, 5, 2, 3},        // Round(1 × (5 / 2)) = Round(2.5) = 3
      {3, 1000, 1, 0},     // too short to scale
  };
  Focus(pane);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "extent " << c.extent << ", maximum " << c.maximum << ", pointer " << c.p);
    ScrollBar* bar = Bar(70, 1, c.extent, 1, true, c.maximum);
    bar->SetValue(c.maximum / 2);
    Mouse(70, 1 + c.p, 1);
    EXPECT_TRUE(bar->thumbHeld);
    EXPECT_EQ(bar->value, c.value);
    Mouse(70, 1 + c.p, 0);
    EXPECT_TRUE(pane->focused);
    bar->Hide();
  }
}

TEST_F(ScrollBarTest, DraggingALongBarScalesAndAShortBarGivesZero) {
  ScrollBar* horizontal = Bar(10, 24, 1, 65, false, 255);
  Mouse(10 + 20, 24, 1);
  EXPECT_EQ(horizontal->value, 78);  // Round(19 × (255 / 62))
  Mouse(10 + 20, 24, 0);

  ScrollBar* shortBar = Bar(75, 5, 3, 1, true, 1000);
  shortBar->SetValue(500);
  Mouse(75, 6, 1);
  EXPECT_EQ(shortBar->value, 0);
}

TEST_F(ScrollBarTest, HeldArrowStepsOncePerPulseUpToTheMaximum) {
  ScrollBar* bar = Bar(70, 1, 22, 1, true, 5);
  bar->SetValue(3);
  Focus(pane);
  SetRepeatPeriod(0);  // a pulse in every pass

  Mouse(70, 22, 1);  // the down arrow
  EXPECT_TRUE(bar->plusArrow->focused);
  EXPECT_TRUE(bar->plusArrow->pressed);
  EXPECT_EQ(bar->value, 4);
  Pass();
  EXPECT_EQ(bar->value, 5);
  pane->cursorLine = kNotCalled;
  Pass();
  EXPECT_EQ(bar->value, 5);
  EXPECT_EQ(pane->cursorLine, 5);  // a further step still sets the same value

  Mouse(60, 10, 1);  // held anywhere, it keeps stepping
  EXPECT_TRUE(bar->plusArrow->pressed);

  Mouse(60, 10, 0);
  EXPECT_FALSE(bar->plusArrow->pressed);
  EXPECT_TRUE(pane->focused);
}

TEST_F(ScrollBarTest, UpArrowStopsAtZeroAndOtherButtonsEndThePress) {
  ScrollBar* bar = Bar(70, 1, 22, 1, true, 5);
  bar->SetValue(1);
  SetRepeatPeriod(0);
  Mouse(70, 1, 1);
  EXPECT_EQ(bar->value, 0);
  Pass();
  EXPECT_EQ(bar->value, 0);
  Mouse(70, 1, 3);  // the right button joins: the press ends
  EXPECT_FALSE(bar->minusArrow->pressed);
  EXPECT_TRUE(pane->focused);
}

TEST_F(ScrollBarTest, ArrowThatLosesTheFocusWhileHeldSpringsBack) {
  ScrollBar* bar = Bar(70, 1, 22, 1, true, 5);
  Mouse(70, 22, 1);  // the down arrow, held
  ASSERT_TRUE(bar->plusArrow->pressed);
  Focus(bar);  // the focus goes elsewhere, the button still down
  Pass();
  EXPECT_FALSE(bar->plusArrow->pressed);
  EXPECT_TRUE(pane->focused);  // the release hands the focus to the linked pane
  Mouse(70, 22, 0);
  EXPECT_FALSE(bar->plusArrow->pressed);
}

TEST_F(ScrollBarTest, ResizeMovesThePlusArrowToTheNewEnd) {
  ScrollBar* bar = Bar(10, 24, 1, 20, false, 255);
  Resize(bar, 1, 8);
  EXPECT_EQ(bar->plusArrow->x, 7);
  EXPECT_EQ(bar->plusArrow->width, 1);
  Redraw();
  EXPECT_EQ(Text(10, 24, 9), "←░░░░░░→ ");
}

}  // namespace
