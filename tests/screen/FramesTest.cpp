// Framed boxes as golden rows: '·' marks cells the box leaves alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Cp437.h"
#include "screen/Frames.h"
#include "screen/Screen.h"
#include "tests/screen/ScreenRows.h"

namespace {

using screen_test::BufferRow;
using screen_test::BufferRows;
using screen_test::Repeat;
using Rows = std::vector<std::string>;

constexpr std::uint8_t kFrameAttr = 0x1E;

using FramesTest = screen_test::ScreenFixture;

TEST_F(FramesTest, WindowSizedBoxKeepsItsTitleWhole) {
  // The window's geometry: interior (1, 1), 22 rows by 78 columns.
  DrawDoubleFrame(1, 1, 22, 78, "Lösungen zum 8-Damen-Problem"_cp437, kFrameAttr);
  // The frame lies around the interior, so this box spans columns 0 to 79 and rows 0 to 23. The
  // title has 28 characters, 30 with its brackets, and the other 48 cells split into 24 on each
  // side.
  const std::string top =
      "╔" + Repeat("═", 24) + "[Lösungen zum 8-Damen-Problem]" + Repeat("═", 24) + "╗";
  EXPECT_EQ(BufferRow(0), top);
  EXPECT_EQ(screen_test::CharAt(1 + 24, 0), '[');
  EXPECT_EQ(screen_test::CharAt(1 + 53, 0), ']');
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(BufferRow(r), "║" + std::string(78, ' ') + "║") << r;
  EXPECT_EQ(BufferRow(23), "╚" + Repeat("═", 78) + "╝");
  EXPECT_EQ(BufferRow(24), Repeat("·", 80));
  for (int r = 0; r <= 23; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(screen_test::AttrAt(c, r), kFrameAttr) << c << "," << r;
}

struct BoxCase {
  const char* name;
  void (*draw)(std::int16_t, std::int16_t, std::uint16_t, std::uint16_t, ShortString, std::uint8_t);
  Rows expected;  // rows 0 to 3, columns 0 to 9
};

TEST_F(FramesTest, DrawsCornersEdgesInteriorAndBrackets) {
  const BoxCase cases[] = {
      {"double",
       DrawDoubleFrame,
       {"·╔══[]══╗·",  //
        "·║      ║·",  //
        "·║      ║·",  //
        "·╚══════╝·"}},
      {"single",
       DrawSingleFrame,
       {"·┌──[]──┐·",  //
        "·│      │·",  //
        "·│      │·",  //
        "·└──────┘·"}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen(kBackground, kBackgroundAttr);
    // Interior (2, 1), 2 rows by 6 columns: too narrow for any title.
    c.draw(2, 1, 2, 6, "Ab"_cp437, kFrameAttr);
    // The arguments are first row, last row, first column and number of columns; columns 0 and 9
    // are the untouched neighbours of the frame.
    EXPECT_EQ(BufferRows(0, 3, 0, 10), c.expected);
    EXPECT_EQ(BufferRow(4, 0, 10), Repeat("·", 10));
    EXPECT_EQ(screen_test::AttrAt(0, 1), kBackgroundAttr);
    for (int r = 0; r <= 3; ++r)
      for (int col = 1; col <= 8; ++col) EXPECT_EQ(screen_test::AttrAt(col, r), kFrameAttr);
  }
}

// The top edge for each width: the title as it is, shortened, dots or nothing.
TEST_F(FramesTest, TitleIsShortenedToFitTheTopEdge) {
  struct Case {
    std::uint16_t width;
    const char* title;  // UTF-8
    const char* top;    // row y − 1 from column x − 1 to x + width
  };
  // A title may take width - 12 cells; a longer one is cut to three fewer and gets three dots:
  // width 23 leaves 11, so 8 letters and the dots. Below 3 cells only as many dots as fit remain,
  // and at 0 just the brackets. The opening bracket sits at half the width less half of the
  // bracketed title, each half rounded down: width 11 gives 5 - 1 = 4, and width 1 gives 0 - 1 =
  // -1, on the left corner.
  const Case cases[] = {
      {24, "Damenproblem", "╔═════[Damenproblem]═════╗"},  // exactly width − 12
      {20, "Damen 92", "╔═════[Damen 92]═════╗"},          // exactly width − 12
      {23, "Damenproblem", "╔═════[Damenpro...]═════╗"},
      {20, "Lösungen 8", "╔═════[Lösun...]═════╗"},
      {16, "Damenproblem", "╔═════[D...]═════╗"},
      {15, "Damenproblem", "╔═════[...]═════╗"},
      {14, "Damenproblem", "╔═════[..]═════╗"},
      {13, "Damenproblem", "╔═════[.]═════╗"},
      {12, "Damenproblem", "╔═════[]═════╗"},
      {12, "D", "╔═════[]═════╗"},
      {3, "Damenproblem", "╔[]═╗"},
      {10, "", "╔════[]════╗"},
      {11, "", "╔════[]═════╗"},
      // Too narrow even for the brackets: the title goes last and covers the corner.
      {1, "", "[]╗"},
  };
  constexpr std::int16_t x = 5, y = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " title " << c.title);
    ClearScreen(kBackground, kBackgroundAttr);
    // Converted to one byte per character first: in UTF-8 the ö counts as two, and the title would
    // be cut in the wrong place.
    const std::string bytes = cp437::FromUtf8(c.title);
    const ShortString title(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    DrawDoubleFrame(x, y, 1, c.width, title, kFrameAttr);
    EXPECT_EQ(BufferRow(y - 1, x - 1, c.width + 2), c.top);
    EXPECT_EQ(BufferRow(y - 1, x - 2, 1), "·");
    EXPECT_EQ(BufferRow(y - 1, x + c.width + 1, 1), "·");
  }
}

TEST_F(FramesTest, LongestTitleKeepsItsClosingBracket) {
  ShortString title;
  for (int i = 0; i < 255; ++i) title.Append(static_cast<std::uint8_t>('a' + i % 26));
  // Interior from column −250, 300 wide: "[" at −228, title from −227, "]" at 28.
  DrawSingleFrame(-250, 1, 1, 300, title, kFrameAttr);
  std::string expected;
  // With the title starting at column -227, character i falls on column i - 227, so columns 0 to
  // 27 show indexes 227 to 254. The bracket at 28, 21 edge cells, the corner at 50 and 29
  // untouched cells make up the 80.
  for (int i = 227; i < 255; ++i) expected += static_cast<char>(title[i]);
  expected += "]" + Repeat("─", 21) + "┐" + Repeat("·", 29);
  EXPECT_EQ(BufferRow(0), expected);
}

TEST_F(FramesTest, HeightZeroHasAdjacentEdgesAndStillATitle) {
  // The top edge is at y - 1 and the bottom edge at y + height, here rows 1 and 2, so no interior
  // row lies between them.
  DrawDoubleFrame(5, 2, 0, 4, ShortString{}, kFrameAttr);
  const Rows expected = {
      "········",  //
      "·╔═[]═╗·",  //
      "·╚════╝·",  //
      "········",
  };
  EXPECT_EQ(BufferRows(0, 3, 3, 8), expected);
}

// Inside PushClip(10, 5, 3, 20) (screen columns 10..29, rows 5..7): only the parts
// inside are drawn, corners included.
TEST_F(FramesTest, BoxReachingOutOfTheAreaIsCut) {
  struct Case {
    const char* name;
    std::int16_t x, y;
    Rows expected;  // screen rows 4 to 8, columns 8 to 31
  };
  // The side edges lie at x - 1 and x + 6: with x -2 the right one falls on position 4, screen
  // column 14, and the left one is cut. The title stays centred on the full box, not on its
  // visible part, so its bracket lands on column 10.
  const Case cases[] = {
      {"out to the left and down",
       -2,
       1,
       {"························",  //
        "··[]══╗·················",  //
        "··    ║·················",  //
        "··    ║·················",  //
        "························"}},
      {"out to the right and down",
       16,
       1,
       {"························",  //
        "·················╔══[]··",  //
        "·················║    ··",  //
        "·················║    ··",  //
        "························"}},
      {"out at the top",
       2,
       0,
       {"························",  //
        "···║      ║·············",  //
        "···║      ║·············",  //
        "···╚══════╝·············",  //
        "························"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen(kBackground, kBackgroundAttr);
    PushClip(10, 5, 3, 20);
    DrawDoubleFrame(c.x, c.y, 2, 6, ShortString{}, kFrameAttr);
    PopClip();
    // Reads one row more above and below and two columns more on each side than the clip area has,
    // so a spill over its border shows.
    EXPECT_EQ(BufferRows(4, 8, 8, 24), c.expected);
  }
}

}  // namespace
