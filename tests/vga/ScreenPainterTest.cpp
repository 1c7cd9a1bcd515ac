// The painter keeps its pixels equal to a full render of what it was given last, and
// reports as changed exactly the cells that look different: a changed cell, a blinking
// cell when the blink phase flips, the cursor's old and new cell.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hosts/vga/ScreenPainter.h"

namespace {

using namespace pc::vga;

// Every glyph distinct, so a cell drawn with the wrong character shows.
Font TestFont() {
  Font f;
  for (int c = 0; c < 256; ++c) {
    for (int r = 0; r < kGlyphHeight; ++r) f.glyphs[c][r] = static_cast<std::uint8_t>(c ^ (r * 37));
  }
  return f;
}

struct Fixture {
  Font font = TestFont();
  std::uint8_t cells[4000] = {};
  std::unique_ptr<ScreenPainter> painter = std::make_unique<ScreenPainter>();
  std::unique_ptr<Pixels> expected = std::make_unique<Pixels>();

  void Put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    cells[(row * 80 + column) * 2] = ch;
    cells[(row * 80 + column) * 2 + 1] = attr;
  }
  // The painter's pixels are those of a whole new render.
  void ExpectWholeRender(const TextState& state) {
    RenderScreen(cells, state, font, *expected);
    ASSERT_EQ(std::memcmp(expected->data(), painter->Image().data(), sizeof(Pixels)), 0);
  }
};

PixelRect CellRect(int column, int row) {
  return {column * kCellWidth, row * kCellHeight, (column + 1) * kCellWidth,
          (row + 1) * kCellHeight};
}

TEST(ScreenPainterTest, FirstPaintDrawsAllThenOnlyWhatChanged) {
  Fixture f;
  f.Put(0, 0, 'A', 0x07);
  TextState state;
  EXPECT_TRUE(f.painter->Paint(f.cells, state, f.font));
  EXPECT_EQ(f.painter->TakeChanged(), (PixelRect{0, 0, kScreenWidth, kScreenHeight}));
  f.ExpectWholeRender(state);

  // The same again: nothing to draw.
  EXPECT_FALSE(f.painter->WouldChange(f.cells, state));
  EXPECT_FALSE(f.painter->Paint(f.cells, state, f.font));
  EXPECT_TRUE(f.painter->TakeChanged().Empty());

  // Two cells apart: the changed part spans both, and nothing else is drawn.
  f.Put(5, 3, 'B', 0x1E);
  f.Put(7, 4, 'C', 0x4F);
  EXPECT_TRUE(f.painter->Paint(f.cells, state, f.font));
  EXPECT_EQ(f.painter->TakeChanged(), (PixelRect{5 * 9, 3 * 16, 8 * 9, 5 * 16}));
  f.ExpectWholeRender(state);
}

TEST(ScreenPainterTest, BlinkPhaseRedrawsOnlyBlinkingCells) {
  Fixture f;
  f.Put(10, 10, 'X', 0x8E);  // blinking yellow on black
  f.Put(20, 10, 'Y', 0x0E);  // steady
  TextState on;
  f.painter->Paint(f.cells, on, f.font);
  f.painter->TakeChanged();
  EXPECT_EQ(f.painter->BlinkTimeout(0), static_cast<int>(kBlinkPhaseMs));
  EXPECT_EQ(f.painter->BlinkTimeout(100), static_cast<int>(kBlinkPhaseMs) - 100);

  TextState off = on;
  off.blinkOn = false;
  EXPECT_TRUE(f.painter->Paint(f.cells, off, f.font));
  EXPECT_EQ(f.painter->TakeChanged(), CellRect(10, 10));
  f.ExpectWholeRender(off);
}

TEST(ScreenPainterTest, NothingBlinksNoTimeout) {
  Fixture f;
  f.Put(1, 1, 'Z', 0x0E);
  TextState state;
  state.cursorVisible = false;
  f.painter->Paint(f.cells, state, f.font);
  EXPECT_EQ(f.painter->BlinkTimeout(50), -1);
  TextState off = state;
  off.blinkOn = false;  // flips nothing that shows
  EXPECT_FALSE(f.painter->Paint(f.cells, off, f.font));
}

TEST(ScreenPainterTest, CursorMoveRedrawsItsOldAndNewCell) {
  Fixture f;
  TextState state;
  state.cursorVisible = true;
  state.cursorOffset = 2 * 80 + 3;
  f.painter->Paint(f.cells, state, f.font);
  f.painter->TakeChanged();
  EXPECT_EQ(f.painter->BlinkTimeout(0), static_cast<int>(kCursorPhaseMs));

  TextState moved = state;
  moved.cursorOffset = 2 * 80 + 6;
  EXPECT_TRUE(f.painter->Paint(f.cells, moved, f.font));
  EXPECT_EQ(f.painter->TakeChanged(), (PixelRect{3 * 9, 2 * 16, 7 * 9, 3 * 16}));
  f.ExpectWholeRender(moved);

  TextState phase = moved;
  phase.cursorOn = false;
  EXPECT_TRUE(f.painter->Paint(f.cells, phase, f.font));
  EXPECT_EQ(f.painter->TakeChanged(), CellRect(6, 2));
  f.ExpectWholeRender(phase);
}

TEST(ScreenPainterTest, BlinkPhasesFollowTheClock) {
  pc::DisplaySnapshot snapshot{};
  snapshot.cursorVisible = true;
  struct Case {
    std::uint64_t ms;
    bool blinkOn, cursorOn;
  };
  const Case cases[] = {{0, true, true},    {113, true, true},  {114, true, false},
                        {227, true, false}, {228, false, true}, {455, false, false},
                        {456, true, true}};
  for (const Case& c : cases) {
    const TextState s = StateAt(snapshot, c.ms);
    EXPECT_EQ(s.blinkOn, c.blinkOn) << c.ms;
    EXPECT_EQ(s.cursorOn, c.cursorOn) << c.ms;
  }
}

TEST(ScreenPainterTest, InvalidateDrawsEverythingAgain) {
  Fixture f;
  TextState state;
  f.painter->Paint(f.cells, state, f.font);
  f.painter->TakeChanged();
  f.painter->Invalidate();
  EXPECT_TRUE(f.painter->Paint(f.cells, state, f.font));
  EXPECT_EQ(f.painter->TakeChanged(), (PixelRect{0, 0, kScreenWidth, kScreenHeight}));
}

}  // namespace
