// The clipped cell operations and the clip stack, checked against whole-screen images
// so that a stray cell anywhere shows up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Cp437.h"
#include "platform/Pc.h"
#include "screen/Screen.h"
#include "tests/screen/ScreenRows.h"

namespace {

using screen_test::ScreenFixture;

// Differs from the 0x07 that AsciiScreen expects on untouched cells, so a draw that stores the
// character but loses its attribute fails the check.
constexpr std::uint8_t kInk = 0x4E;

// The screen as 25 rows of ASCII: '.' for an untouched cell, the character otherwise.
// Attributes are checked along the way: untouched cells keep theirs, drawn cells have kInk.
std::vector<std::string> AsciiScreen() {
  std::vector<std::string> rows;
  for (int r = 0; r < kScreenHeight; ++r) {
    std::string row;
    for (int c = 0; c < kScreenWidth; ++c) {
      const std::uint8_t ch = screen_test::CharAt(c, r);
      const std::uint8_t attr = screen_test::AttrAt(c, r);
      if (ch == 0xFA) {
        EXPECT_EQ(attr, 0x07) << "untouched cell (" << c << ", " << r << ") changed colour";
        row += '.';
      } else {
        EXPECT_EQ(attr, kInk) << "drawn cell (" << c << ", " << r << ")";
        row += static_cast<char>(ch);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

struct ScreenRect {
  int column, row, height, width;  // height 0: nothing
};

// Indexes the rows without a check, so the rectangle must lie inside the 80 by 25 screen: the
// tables give the part left after clipping, not the one requested. A height of 0 skips the loop
// and leaves a screen of dots.
std::vector<std::string> ExpectedScreen(ScreenRect rect, char ch = 'X') {
  std::vector<std::string> rows(kScreenHeight, std::string(kScreenWidth, '.'));
  for (int r = rect.row; r < rect.row + rect.height; ++r)
    for (int c = rect.column; c < rect.column + rect.width; ++c) rows[r][c] = ch;
  return rows;
}

// The drawing areas the tables use.
enum class Area {
  Full,       // the whole screen, origin (0, 0)
  Box,        // PushClip(10, 5, 3, 20): columns 10..29, rows 5..7
  Nested,     // then PushClip(-2, 0, 1, 5): ViewX 10, OriginX 2, ClipMaxX 2, one row
  Invisible,  // Box, then a rectangle wholly right of it
};

// Enters the area; returns how many PopClip calls leave it again.
int Enter(Area area) {
  switch (area) {
    case Area::Full:
      return 0;
    case Area::Box:
      PushClip(10, 5, 3, 20);
      return 1;
    case Area::Nested:
      PushClip(10, 5, 3, 20);
      // Covers box positions -2 to 2, of which two are cut off on the left. Position 2 therefore
      // becomes the first one shown, at screen column 10, and three columns, 10 to 12, remain.
      PushClip(-2, 0, 1, 5);
      return 2;
    case Area::Invisible:
      PushClip(10, 5, 3, 20);
      PushClip(20, 0, 1, 1);
      // A push that ends up invisible still occupies a stack entry, so it needs a PopClip of its
      // own.
      return 2;
  }
  return 0;
}

// Takes the count Enter returned. Too few pops would carry this case's area into the next one,
// since the table loops run all their cases on one fixture.
void Leave(int depth) {
  for (int i = 0; i < depth; ++i) PopClip();
}

// ---- FillRect, PutCell and ClearClip

enum class Op { Fill, Put, Clear };

// x and y are drawing positions in the current area, while expected is in absolute screen cells.
// Put uses neither height nor width, and Clear uses none of the four numbers, so their table rows
// hold zeros there.
struct DrawCase {
  const char* name;
  Area area;
  Op op;
  std::int16_t x, y;
  std::uint16_t height, width;
  ScreenRect expected;
};

constexpr ScreenRect kNothing{0, 0, 0, 0};

// A drawing position maps to screen column ViewX + x - OriginX: 2 in the box is 10 + 2 - 0 = 12,
// and 4 in the nested area is 10 + 4 - 2 = 12. The extreme entries guard the width arithmetic:
// 65535 read as a signed 16-bit number would be -1, and 0 + 65535 does not fit in one either. From
// -32768 the exclusive end is 32767, which still covers the whole box width.
const DrawCase kDrawCases[] = {
    {"fill zero width", Area::Box, Op::Fill, 0, 0, 1, 0, kNothing},
    {"fill zero height", Area::Box, Op::Fill, 0, 0, 0, 5, kNothing},
    {"fill inside", Area::Box, Op::Fill, 2, 1, 1, 3, {12, 6, 1, 3}},
    {"fill 3 left, width 5: last 2 columns", Area::Box, Op::Fill, -3, 0, 1, 5, {10, 5, 1, 2}},
    {"fill ending just left of the area", Area::Box, Op::Fill, -3, 0, 1, 3, kNothing},
    {"fill past ClipMaxX is cut", Area::Box, Op::Fill, 15, 0, 1, 10, {25, 5, 1, 5}},
    {"fill starting one past ClipMaxX", Area::Box, Op::Fill, 20, 0, 1, 1, kNothing},
    {"fill the last column", Area::Box, Op::Fill, 19, 2, 1, 1, {29, 7, 1, 1}},
    {"fill from above reaching in", Area::Box, Op::Fill, 0, -1, 2, 1, {10, 5, 1, 1}},
    {"fill past ClipMaxY is cut", Area::Box, Op::Fill, 0, 2, 5, 1, {10, 7, 1, 1}},
    {"fill below the area", Area::Box, Op::Fill, 0, 3, 1, 1, kNothing},
    {"fill covering the area", Area::Box, Op::Fill, -5, -5, 100, 100, {10, 5, 3, 20}},
    {"fill of width 65535", Area::Box, Op::Fill, 0, 0, 1, 65535, {10, 5, 1, 20}},
    {"fill from -32768, width 65535", Area::Box, Op::Fill, -32768, 0, 1, 65535, {10, 5, 1, 20}},
    {"fill far right", Area::Box, Op::Fill, 32767, 0, 1, 1, kNothing},
    {"fill the whole screen and more", Area::Full, Op::Fill, -1, -1, 27, 82, {0, 0, 25, 80}},
    {"fill the bottom right cell", Area::Full, Op::Fill, 79, 24, 5, 5, {79, 24, 1, 1}},
    {"nested fill from 0 starts at origin 2", Area::Nested, Op::Fill, 0, 0, 1, 5, {10, 5, 1, 3}},
    {"nested fill at the origin", Area::Nested, Op::Fill, 2, 0, 1, 1, {10, 5, 1, 1}},
    {"nested fill one left of the origin", Area::Nested, Op::Fill, 1, 0, 1, 1, kNothing},
    {"nested fill cut at ClipMaxX 2", Area::Nested, Op::Fill, 4, 0, 1, 9, {12, 5, 1, 1}},
    {"fill in an invisible area", Area::Invisible, Op::Fill, 0, 0, 3, 20, kNothing},

    {"put at (0, 0) of the box", Area::Box, Op::Put, 0, 0, 0, 0, {10, 5, 1, 1}},
    {"put one left of the area", Area::Box, Op::Put, -1, 0, 0, 0, kNothing},
    {"put one above the area", Area::Box, Op::Put, 0, -1, 0, 0, kNothing},
    {"put at the last cell", Area::Box, Op::Put, 19, 2, 0, 0, {29, 7, 1, 1}},
    {"put one right of the area", Area::Box, Op::Put, 20, 0, 0, 0, kNothing},
    {"put one below the area", Area::Box, Op::Put, 0, 3, 0, 0, kNothing},
    {"put at -32768", Area::Box, Op::Put, -32768, 0, 0, 0, kNothing},
    {"nested put at 2 lands on column 10", Area::Nested, Op::Put, 2, 0, 0, 0, {10, 5, 1, 1}},
    {"nested put at 4", Area::Nested, Op::Put, 4, 0, 0, 0, {12, 5, 1, 1}},
    {"nested put at 1", Area::Nested, Op::Put, 1, 0, 0, 0, kNothing},
    {"nested put at 5", Area::Nested, Op::Put, 5, 0, 0, 0, kNothing},
    {"put at the screen's last cell", Area::Full, Op::Put, 79, 24, 0, 0, {79, 24, 1, 1}},
    {"put right of the screen", Area::Full, Op::Put, 80, 0, 0, 0, kNothing},
    {"put below the screen", Area::Full, Op::Put, 0, 25, 0, 0, kNothing},
    {"put in an invisible area", Area::Invisible, Op::Put, 0, 0, 0, 0, kNothing},

    {"clear the box", Area::Box, Op::Clear, 0, 0, 0, 0, {10, 5, 3, 20}},
    {"clear the nested area", Area::Nested, Op::Clear, 0, 0, 0, 0, {10, 5, 1, 3}},
    {"clear the full screen", Area::Full, Op::Clear, 0, 0, 0, 0, {0, 0, 25, 80}},
    {"clear an invisible area", Area::Invisible, Op::Clear, 0, 0, 0, 0, kNothing},
};

using DrawTest = ScreenFixture;

TEST_F(DrawTest, ClipsToTheCurrentArea) {
  for (const DrawCase& c : kDrawCases) {
    SCOPED_TRACE(c.name);
    ClearScreen(kBackground, kBackgroundAttr);
    const int depth = Enter(c.area);
    switch (c.op) {
      case Op::Fill:
        FillRect(c.x, c.y, c.height, c.width, 'X', kInk);
        break;
      case Op::Put:
        PutCell(c.x, c.y, 'X', kInk);
        break;
      case Op::Clear:
        ClearClip('X', kInk);
        break;
    }
    EXPECT_EQ(AsciiScreen(), ExpectedScreen(c.expected));
    Leave(depth);
  }
}

TEST_F(DrawTest, ClearScreenIgnoresTheArea) {
  Enter(Area::Invisible);
  ASSERT_FALSE(GetClipVisible());
  ClearScreen('X', kInk);
  EXPECT_EQ(AsciiScreen(), ExpectedScreen({0, 0, 25, 80}));
}

// ---- WriteText

struct TextCase {
  const char* name;
  Area area;
  std::int16_t x, y;
  const char* text;
  int column, row;       // where the visible part starts on the screen
  const char* expected;  // the visible part; empty: nothing drawn
};

// In the box, x -2 skips A and B, and x 15 leaves 20 - 15 = 5 columns and so ABCDE. In the nested
// area, x 0 lies two left of origin 2, so C lands on column 10 and the three columns show CDE.
// Cases with nothing visible give 0, 0 only as a valid place for the empty replacement.
const TextCase kTextCases[] = {
    {"whole", Area::Box, 0, 0, "ABCDEFG", 10, 5, "ABCDEFG"},
    {"2 left: first 2 skipped", Area::Box, -2, 0, "ABCDEFG", 10, 5, "CDEFG"},
    {"all but the last left", Area::Box, -6, 1, "ABCDEFG", 10, 6, "G"},
    {"wholly left", Area::Box, -7, 0, "ABCDEFG", 0, 0, ""},
    {"far left", Area::Box, -100, 0, "ABCDEFG", 0, 0, ""},
    {"empty", Area::Box, 0, 0, "", 0, 0, ""},
    {"cut at the last column", Area::Box, 15, 1, "ABCDEFG", 25, 6, "ABCDE"},
    {"starting on the last column", Area::Box, 19, 2, "ABCDEFG", 29, 7, "A"},
    {"right of the area", Area::Box, 20, 0, "ABCDEFG", 0, 0, ""},
    {"above the area", Area::Box, 0, -1, "ABCDEFG", 0, 0, ""},
    {"below the area", Area::Box, 0, 3, "ABCDEFG", 0, 0, ""},
    {"nested: skipped and cut", Area::Nested, 0, 0, "ABCDEFG", 10, 5, "CDE"},
    {"invisible area", Area::Invisible, 0, 0, "ABCDEFG", 0, 0, ""},
    {"screen's right edge", Area::Full, 75, 0, "ABCDEFG", 75, 0, "ABCDE"},
    {"screen's bottom left", Area::Full, -2, 24, "ABCDEFG", 0, 24, "CDEFG"},
};

using WriteTextTest = ScreenFixture;

TEST_F(WriteTextTest, ClipsToTheCurrentArea) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.name);
    ClearScreen(kBackground, kBackgroundAttr);
    const int depth = Enter(c.area);
    const std::string text = c.text;
    WriteText(c.x, c.y,
              ShortString(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), kInk);
    std::vector<std::string> expected(kScreenHeight, std::string(kScreenWidth, '.'));
    const std::string visible = c.expected;
    expected[c.row].replace(c.column, visible.size(), visible);
    EXPECT_EQ(AsciiScreen(), expected);
    Leave(depth);
  }
}

TEST_F(WriteTextTest, LongTextIsSkippedAndCutTogether) {
  ShortString text;
  // The letters repeat every 26, so a skip that is off by one changes each visible cell instead of
  // hiding in a run of equal characters.
  for (int i = 0; i < 255; ++i) text.Append(static_cast<std::uint8_t>('A' + i % 26));
  // At x -100 the first 100 characters fall left of the screen and indexes 100 to 179 fill the 80
  // columns: 100 % 26 is 22, so column 0 shows W. The other 75 characters are cut on the right.
  WriteText(-100, 3, text, kInk);
  std::vector<std::string> expected(kScreenHeight, std::string(kScreenWidth, '.'));
  for (int c = 0; c < kScreenWidth; ++c) expected[3][c] = static_cast<char>(text[100 + c]);
  EXPECT_EQ(AsciiScreen(), expected);
}

// Every way out of WriteText enables interrupts, even when the caller had them
// disabled (it runs inside the timer interrupt); an invisible area returns before
// touching them.
TEST_F(WriteTextTest, EnablesInterruptsOnEveryWayOut) {
  struct Case {
    const char* name;
    Area area;
    std::int16_t x, y;
    const char* text;
    bool enabledAfter;
  };
  const Case cases[] = {
      {"drawn", Area::Box, 0, 0, "AB", true},
      {"empty text", Area::Box, 0, 0, "", true},
      {"row outside", Area::Box, 0, 3, "AB", true},
      {"wholly left", Area::Box, -2, 0, "AB", true},
      {"right of the area", Area::Box, 20, 0, "AB", true},
      {"invisible area", Area::Invisible, 0, 0, "AB", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int depth = Enter(c.area);
    // Comes after Enter, so that WriteText is the only screen call between clearing the flag and
    // testing it; an enabled flag afterwards is then its doing.
    pc::DisableInterrupts();
    const std::string text = c.text;
    WriteText(c.x, c.y,
              ShortString(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), kInk);
    EXPECT_EQ(pc::InterruptsEnabled(), c.enabledAfter);
    // The invisible case leaves interrupts disabled, so they are enabled by hand before going on.
    pc::EnableInterrupts();
    Leave(depth);
  }
}

// ---- GetCellChar, GetCellAttr, PointerMark

using CellReadTest = ScreenFixture;

TEST_F(CellReadTest, ReadsThroughTheOriginWithoutClipping) {
  // Written while the full screen is current, so column n of row 5 holds the letter with index n:
  // i at 8, j at 9, k at 10.
  WriteText(0, 5, "abcdefghijklmnop"_cp437, 0x21);
  PutCell(9, 5, 'J', 0x35);
  Enter(Area::Nested);  // drawing position 2 is screen column 10
  EXPECT_EQ(GetCellChar(2, 0), 'k');
  EXPECT_EQ(GetCellAttr(2, 0), 0x21);
  // Left of the area: still read, no test.
  EXPECT_EQ(GetCellChar(1, 0), 'J');
  EXPECT_EQ(GetCellAttr(1, 0), 0x35);
  EXPECT_EQ(GetCellChar(0, 0), 'i');
}

TEST_F(CellReadTest, PositionOffTheScreenReadsZero) {
  // Callers keep to the area; a stray position must still not read outside the buffer.
  Enter(Area::Box);
  EXPECT_EQ(GetCellChar(-100, -100), 0);
  EXPECT_EQ(GetCellAttr(-100, -100), 0);
  EXPECT_EQ(GetCellChar(0, 30000), 0);
  EXPECT_EQ(GetCellAttr(32767, 32767), 0);
  // Just off the area but on the screen is still read.
  EXPECT_EQ(GetCellChar(-10, -5), kBackground);
}

TEST_F(CellReadTest, PointerMarkInvertsTheLowSevenBitsAndDropsBlink) {
  struct Case {
    std::uint8_t attribute, marked;
  };
  // The blink bit is cleared and the other seven are inverted: 0x87 gives 0x07, then 0x07 ^ 0x7F =
  // 0x78. 0xF0 becomes 0x0F, which shows that the top bit does not come back.
  const Case cases[] = {{0x1F, 0x60}, {0x87, 0x78}, {0x00, 0x7F}, {0x7F, 0x00}, {0xF0, 0x0F}};
  Enter(Area::Nested);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int{c.attribute});
    // Rewritten for each case because the previous PointerMark has changed the cell. Position 3 in
    // the nested area is column 10 + 3 - 2 = 11.
    PutCell(3, 0, 'Q', c.attribute);
    PointerMark(3, 0);
    EXPECT_EQ(screen_test::CharAt(11, 5), 'Q');
    EXPECT_EQ(screen_test::AttrAt(11, 5), c.marked);
  }
}

TEST_F(CellReadTest, PointerMarkOutsideTheAreaDrawsNothing) {
  Enter(Area::Box);
  // The reads go through outside the area, but the mark writes and so is clipped; an unclipped one
  // would turn the background's 0x07 into 0x78.
  PointerMark(-1, 0);  // screen cell (9, 5), outside the box
  EXPECT_EQ(screen_test::AttrAt(9, 5), kBackgroundAttr);
}

// ---- PushClip and PopClip

struct ClipValues {
  // viewX and viewY are the screen cell of the area's first visible cell, originX and originY the
  // drawing position that falls on it. The maxima are the last visible column and row counted from
  // the view, so 20 columns give 19 and not 20.
  std::int16_t viewX, viewY, originX, originY;
  std::uint16_t clipMaxX, clipMaxY;
  bool visible;
  // Compares all seven fields, so the numbers of an invisible area must match too, not just its
  // flag.
  bool operator==(const ClipValues&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ClipValues& v) {
  return os << "{view " << v.viewX << "," << v.viewY << " origin " << v.originX << "," << v.originY
            << " max " << v.clipMaxX << "," << v.clipMaxY
            << (v.visible ? " visible}" : " invisible}");
}

ClipValues Current() {
  // Positional initialization: the getters must stay in the order in which ClipValues declares its
  // fields.
  return {GetViewX(),    GetViewY(),    GetOriginX(),    GetOriginY(),
          GetClipMaxX(), GetClipMaxY(), GetClipVisible()};
}

struct Rect {
  std::int16_t x, y;
  std::uint16_t height, width;
};

struct PushCase {
  const char* name;
  std::vector<Rect> pushes;
  ClipValues expected;
};

const ClipValues kFullScreen{0, 0, 0, 0, 79, 24, true};
const ClipValues kBoxValues{10, 5, 0, 0, 19, 2, true};

// The column step takes x - OriginX. If negative, the view stays and the origin becomes that
// distance: x 1 on origin 2 gives origin 1 and 5 - 1 = 4 columns, cut to the 3 available, so
// ClipMaxX 2. Otherwise the view moves by it and the origin becomes 0: x 3 on origin 2 moves the
// view from 10 to 11 and leaves ClipMaxX 1. When the columns are empty nothing but the flag
// changes; when only the rows are, ClipMaxX keeps its old 19.
const PushCase kPushCases[] = {
    {"box on the full screen", {{10, 5, 3, 20}}, kBoxValues},
    {"nested, hanging left", {{10, 5, 3, 20}, {-2, 0, 1, 5}}, {10, 5, 2, 0, 2, 0, true}},
    {"nested, hanging right and down", {{10, 5, 3, 20}, {15, 1, 5, 10}}, {25, 6, 0, 0, 4, 1, true}},
    {"hanging left and up", {{-5, -3, 10, 10}}, {0, 0, 5, 3, 4, 6, true}},
    {"larger than the screen", {{-1, -1, 27, 82}}, {0, 0, 1, 1, 79, 24, true}},
    {"width 65535", {{0, 0, 1, 65535}}, {0, 0, 0, 0, 79, 0, true}},
    {"nested, hanging left of a shifted origin",
     {{10, 5, 3, 20}, {-2, 0, 1, 5}, {1, 0, 1, 5}},
     {10, 5, 1, 0, 2, 0, true}},
    {"three deep", {{10, 5, 3, 20}, {-2, 0, 1, 5}, {3, 0, 1, 10}}, {11, 5, 0, 0, 1, 0, true}},
    {"zero width", {{10, 5, 3, 20}, {0, 0, 1, 0}}, {10, 5, 0, 0, 19, 2, false}},
    {"zero height", {{10, 5, 3, 20}, {0, 0, 0, 1}}, {10, 5, 0, 0, 19, 2, false}},
    {"wholly right", {{10, 5, 3, 20}, {20, 0, 1, 1}}, {10, 5, 0, 0, 19, 2, false}},
    {"wholly left", {{10, 5, 3, 20}, {-3, 0, 1, 3}}, {10, 5, 0, 0, 19, 2, false}},
    // The column step has already moved the area when the row step finds it empty; the
    // moved values stay until PopClip.
    {"columns fit, wholly below", {{10, 5, 3, 20}, {5, 3, 1, 1}}, {15, 5, 0, 0, 19, 2, false}},
    {"hanging left, wholly above", {{10, 5, 3, 20}, {-2, -4, 3, 5}}, {10, 5, 2, 0, 19, 2, false}},
    {"inside an invisible area",
     {{10, 5, 3, 20}, {20, 0, 1, 1}, {0, 0, 5, 5}},
     {10, 5, 0, 0, 19, 2, false}},
};

using ClipStackTest = ScreenFixture;

TEST_F(ClipStackTest, InitScreenGivesTheFullScreen) {
  EXPECT_EQ(Current(), kFullScreen);
}

TEST_F(ClipStackTest, PushNarrowsToTheIntersection) {
  for (const PushCase& c : kPushCases) {
    SCOPED_TRACE(c.name);
    for (const Rect& r : c.pushes) PushClip(r.x, r.y, r.height, r.width);
    EXPECT_EQ(Current(), c.expected);
    for (std::size_t i = 0; i < c.pushes.size(); ++i) PopClip();
    EXPECT_EQ(Current(), kFullScreen);
  }
}

TEST_F(ClipStackTest, PopRestoresAnInvisibleAreaExactly) {
  PushClip(10, 5, 3, 20);
  PushClip(-2, 0, 1, 5);
  const ClipValues nested = Current();
  PushClip(3, 1, 1, 1);  // moves ViewX before the row step finds nothing
  ASSERT_FALSE(GetClipVisible());
  ClearClip('X', kInk);
  FillRect(0, 0, 25, 80, 'X', kInk);
  EXPECT_EQ(AsciiScreen(), ExpectedScreen(kNothing));
  // Has to bring back ViewX 10 from the 11 that the last push left (10 + 3 - 2), besides the flag;
  // restoring visibility alone would shift later drawing by a column.
  PopClip();
  EXPECT_EQ(Current(), nested);
  PopClip();
  EXPECT_EQ(Current(), kBoxValues);
  PopClip();
  EXPECT_EQ(Current(), kFullScreen);
}

TEST_F(ClipStackTest, PopOnAnEmptyStackChangesNothing) {
  PopClip();
  EXPECT_EQ(Current(), kFullScreen);
  PushClip(10, 5, 3, 20);
  PopClip();
  PopClip();
  EXPECT_EQ(Current(), kFullScreen);
}

// Needs a stack of two entries, so the test makes its own host and calls InitScreen and DoneScreen
// itself instead of using ScreenFixture.
TEST(ClipStackCapacity, PushOnAFullStackIsIgnored) {
  pc::HeadlessHost host;
  InitScreen(2);
  PushClip(10, 5, 3, 20);
  PushClip(1, 1, 1, 5);
  const ClipValues second = Current();
  ASSERT_EQ(second, (ClipValues{11, 6, 0, 0, 4, 0, true}));
  PushClip(0, 0, 0, 0);  // would make it invisible; the stack is full
  EXPECT_EQ(Current(), second);
  PopClip();
  EXPECT_EQ(Current(), kBoxValues);  // the ignored push saved nothing
  PopClip();
  EXPECT_EQ(Current(), kFullScreen);
  // This third pop matches the ignored push, so a caller that pairs each push with a pop still
  // ends on the full screen after an overflow.
  PopClip();
  EXPECT_EQ(Current(), kFullScreen);
  DoneScreen();
}

TEST(ClipStackCapacity, ZeroCapacityIgnoresEveryPush) {
  pc::HeadlessHost host;
  InitScreen(0);
  PushClip(10, 5, 3, 20);
  EXPECT_EQ(Current(), kFullScreen);
  PopClip();
  EXPECT_EQ(Current(), kFullScreen);
  DoneScreen();
}

}  // namespace
