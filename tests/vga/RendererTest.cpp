// The renderer against cells checked by hand: a glyph's pixels, the ninth column, blink,
// the cursor's scan lines, and the colours of all 256 attributes.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "hosts/vga/PsfFont.h"
#include "hosts/vga/TextRenderer.h"

namespace {

using namespace pc::vga;

constexpr std::uint32_t B = 0x0000AA;  // blue
constexpr std::uint32_t Y = 0xFFFF55;  // yellow

// A font of two shapes: 'A' a small pattern, C4h and 41h's neighbours as drawn below;
// everything else blank, DBh full.
Font TestFont() {
  Font f;
  f.glyphs['A'] = {0x00, 0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x00,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81};
  f.glyphs[0xC4][7] = 0xFF;
  f.glyphs[0xDB].fill(0xFF);
  f.glyphs[0xBF].fill(0xFF);  // just below the line-drawing range
  f.glyphs[0xE0].fill(0xFF);  // just above it
  return f;
}

struct Screen {
  std::uint8_t cells[4000] = {};
  std::unique_ptr<Pixels> pixels = std::make_unique<Pixels>();
  void Put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    cells[(row * 80 + column) * 2] = ch;
    cells[(row * 80 + column) * 2 + 1] = attr;
  }
  std::uint32_t At(int x, int y) const { return (*pixels)[static_cast<std::size_t>(y * 720 + x)]; }
  // The cell's 9×16 pixels as text, '#' for `fg` and '.' for `bg`.
  std::string Cell(int column, int row, std::uint32_t fg, std::uint32_t bg) const {
    std::string s;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) {
        const std::uint32_t p = At(column * 9 + x, row * 16 + y);
        s += p == fg ? '#' : p == bg ? '.' : '?';
      }
      s += '\n';
    }
    return s;
  }
};

TEST(RendererTest, AGlyphInItsCell) {
  Screen s;
  s.Put(3, 2, 'A', 0x1E);
  RenderScreen(s.cells, TextState{}, TestFont(), *s.pixels);
  EXPECT_EQ(s.Cell(3, 2, Y, B),
            ".........\n"
            "...##....\n"
            "..#..#...\n"
            ".#....#..\n"
            ".######..\n"
            ".#....#..\n"
            ".#....#..\n"
            ".........\n"
            ".........\n"
            ".........\n"
            ".........\n"
            ".........\n"
            ".........\n"
            ".........\n"
            ".........\n"
            "#......#.\n");  // the eighth column set, the ninth still background
  // The cell's neighbours are untouched by it.
  EXPECT_EQ(s.At(3 * 9 - 1, 2 * 16 + 15), 0x000000u);
  EXPECT_EQ(s.At(4 * 9, 2 * 16 + 15), 0x000000u);
}

// The ninth column repeats the eighth, and only for C0h-DFh: a glyph whose columns all
// differ row by row shows which column is repeated, if any.
TEST(RendererTest, TheNinthColumnRepeatsTheEighthOnlyForLineDrawing) {
  // Each row sets a different mix of columns; the eighth (bit 0) on in some rows only.
  constexpr std::array<std::uint8_t, 16> kRows = {0x01, 0xFE, 0x80, 0x7F, 0x55, 0xAA, 0x03, 0xC0,
                                                  0x81, 0x7E, 0x00, 0xFF, 0x0F, 0xF0, 0x3C, 0xC3};
  struct Case {
    std::uint8_t code;
    bool repeats;
  };
  const Case cases[] = {{0xC0, true},  {0xC4, true},  {0xCD, true}, {0xDB, true},
                        {0xDF, true},  {0xBF, false}, {0xB3, false}, {0xE0, false},
                        {'A', false},  {0x00, false}, {0xFF, false}};
  for (const Case& c : cases) {
    Screen s;
    Font f;
    f.glyphs[c.code] = kRows;
    s.Put(0, 0, c.code, 0x07);
    RenderScreen(s.cells, TextState{}, f, *s.pixels);
    for (int y = 0; y < 16; ++y) {
      const bool lit = c.repeats && (kRows[static_cast<std::size_t>(y)] & 0x01) != 0;
      EXPECT_EQ(s.At(8, y), lit ? 0xAAAAAAu : 0x000000u) << std::hex << int{c.code} << " row " << y;
    }
  }
}

// Frames join: a line of double lines (═ between ╔ and ╗, as the window draws its top)
// is unbroken across the cells' ninth columns, both of its lines.
TEST(RendererTest, TheDoubleFrameIsUnbrokenAcrossTheNinthColumns) {
  Font f;
  f.glyphs[0xCD][6] = 0xFF;  // ═
  f.glyphs[0xCD][8] = 0xFF;
  f.glyphs[0xC9] = {0, 0, 0, 0, 0, 0, 0x1F, 0x10, 0x17, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14};  // ╔
  f.glyphs[0xBB] = {0, 0, 0, 0, 0, 0, 0xF0, 0x10, 0xD0, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50};  // ╗
  Screen s;
  s.Put(0, 0, 0xC9, 0x0E);
  for (int column = 1; column < 5; ++column) s.Put(column, 0, 0xCD, 0x0E);
  s.Put(5, 0, 0xBB, 0x0E);
  RenderScreen(s.cells, TextState{}, f, *s.pixels);
  for (const int y : {6, 8}) {
    // From the corner's own line to the right corner's.
    const int from = y == 6 ? 3 : 5;
    const int to = 5 * 9 + (y == 6 ? 3 : 1);
    for (int x = from; x <= to; ++x) EXPECT_EQ(s.At(x, y), Y) << "x " << x << " row " << y;
  }
  EXPECT_EQ(s.At(8, 7), 0x000000u);  // between the lines, the corner's ninth column is dark
}

TEST(RendererTest, BlinkingCharactersShowOnlyInTheOnPhase) {
  const Font font = TestFont();
  Screen s;
  s.Put(0, 0, 0xDB, 0x9E);  // blinking yellow on blue
  s.Put(1, 0, 0xDB, 0x1E);  // steady
  TextState on;
  on.blinkOn = true;
  TextState off;
  off.blinkOn = false;
  RenderScreen(s.cells, on, font, *s.pixels);
  EXPECT_EQ(s.At(4, 4), Y);
  EXPECT_EQ(s.At(9 + 4, 4), Y);
  RenderScreen(s.cells, off, font, *s.pixels);
  EXPECT_EQ(s.At(4, 4), B);      // the background only, not the bright one
  EXPECT_EQ(s.At(9 + 4, 4), Y);  // bit 7 clear: no blinking
  EXPECT_TRUE(NeedsBlink(s.cells, off));
  s.Put(0, 0, 0xDB, 0x91);  // blinking blue on blue looks the same either way
  EXPECT_FALSE(NeedsBlink(s.cells, off));
}

TEST(RendererTest, TheCursorCoversItsScanLines) {
  const Font font = TestFont();
  struct Case {
    const char* name;
    bool visible;
    std::uint8_t start, end;
    bool phaseOn;
    int first, last;  // pixel rows covered; first > last: none
  };
  const Case cases[] = {
      {"underline", true, 6, 7, true, 12, 15}, {"block", true, 0, 7, true, 0, 15},
      {"one line", true, 3, 3, true, 6, 7},    {"start after end", true, 7, 2, true, 1, 0},
      {"hidden", false, 0, 7, true, 1, 0},     {"off phase", true, 0, 7, false, 1, 0},
  };
  for (const Case& c : cases) {
    Screen s;
    s.Put(5, 1, ' ', 0x4E);  // yellow on red
    TextState state;
    state.cursorVisible = c.visible;
    state.cursorOffset = 85;
    state.cursorStart = c.start;
    state.cursorEnd = c.end;
    state.cursorOn = c.phaseOn;
    RenderScreen(s.cells, state, font, *s.pixels);
    for (int y = 0; y < 16; ++y) {
      const bool covered = y >= c.first && y <= c.last;
      for (int x = 0; x < 9; ++x) {
        ASSERT_EQ(s.At(5 * 9 + x, 16 + y), covered ? Y : 0xAA0000u) << c.name << " row " << y;
      }
    }
    // Only that cell: the one before it keeps its black.
    EXPECT_EQ(s.At(4 * 9 + 4, 16 + 15), 0x000000u) << c.name;
  }
}

// Every attribute, with a full and an empty glyph, in both blink phases.
TEST(RendererTest, EveryAttributesColours) {
  // The colour text mode's sixteen, written out: brown is dark yellow.
  const std::uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const Font font = TestFont();
  Screen s;
  for (int a = 0; a < 256; ++a) {
    s.Put(a % 80, a / 80, 0xDB, static_cast<std::uint8_t>(a));
    s.Put(a % 80, a / 80 + 4, ' ', static_cast<std::uint8_t>(a));
  }
  for (bool phase : {true, false}) {
    TextState state;
    state.blinkOn = phase;
    RenderScreen(s.cells, state, font, *s.pixels);
    for (int a = 0; a < 256; ++a) {
      const std::uint32_t bg = palette[(a >> 4) & 7];
      const std::uint32_t fg = (a & 0x80) && !phase ? bg : palette[a & 15];
      const int x = (a % 80) * 9 + 3;
      EXPECT_EQ(s.At(x, (a / 80) * 16 + 5), fg) << "attribute " << a << " phase " << phase;
      EXPECT_EQ(s.At(x, (a / 80 + 4) * 16 + 5), bg) << "attribute " << a << " phase " << phase;
    }
  }
}

// One cell drawn alone gives the same pixels as the whole screen drawn again.
TEST(RendererTest, OneCellMatchesTheWholeScreen) {
  const Font font = TestFont();
  Screen a;
  Screen b;
  for (int i = 0; i < 2000; ++i)
    a.Put(i % 80, i / 80, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7));
  std::copy(std::begin(a.cells), std::end(a.cells), std::begin(b.cells));
  RenderScreen(a.cells, TextState{}, font, *a.pixels);
  a.Put(79, 24, 'A', 0x2F);
  RenderCell(a.cells, 1999, TextState{}, font, *a.pixels);
  b.Put(79, 24, 'A', 0x2F);
  RenderScreen(b.cells, TextState{}, font, *b.pixels);
  EXPECT_TRUE(*a.pixels == *b.pixels);
}

}  // namespace
