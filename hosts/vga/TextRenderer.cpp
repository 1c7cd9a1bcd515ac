/*
 * Draws text cells into the pixel array. RenderScreen hands each cell to RenderCell, which takes
 * the colours from the attribute byte and the dots from the font, and asks CursorCovers line by
 * line whether the cursor replaces the glyph. Nothing is kept between calls, so a cell redrawn
 * alone comes out as it would in a full pass.
 */
#include "hosts/vga/TextRenderer.h"

namespace pc::vga {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr int kLineDrawingFirst = 0xC0;
constexpr int kLineDrawingLast = 0xDF;
constexpr int kAdapterCellLines = 8;  // the registers' scan lines per cell
constexpr int kCells = kColumns * kRows;

bool CursorCovers(const TextState& state, int index, int line) {
  if (!state.cursorVisible || !state.cursorOn || state.cursorOffset != index) return false;
  // A start below the end shows no cursor on this adapter.
  const int scale = kCellHeight / kAdapterCellLines;
  const int first = (state.cursorStart & 0x1F) * scale;
  const int last = (state.cursorEnd & 0x1F) * scale + scale - 1;
  return line >= first && line <= last;
}

}  // namespace

TextState StateOf(const DisplaySnapshot& snapshot, bool blinkOn, bool cursorOn) {
  TextState s;
  s.cursorVisible = snapshot.cursorVisible;
  s.cursorOffset = snapshot.cursorOffset;
  s.cursorStart = snapshot.cursorStart;
  s.cursorEnd = snapshot.cursorEnd;
  s.blinkOn = blinkOn;
  s.cursorOn = cursorOn;
  return s;
}

void RenderCell(const std::uint8_t* cells, int index, const TextState& state, const Font& font,
                Pixels& pixels) {
  if (index < 0 || index >= kCells) return;
  const std::uint8_t code = cells[index * 2];
  const std::uint8_t attribute = cells[index * 2 + 1];
  const std::uint32_t background = kPalette[(attribute >> 4) & 0x07];
  const bool hidden = (attribute & kBlinkBit) != 0 && !state.blinkOn;
  const std::uint32_t foreground = hidden ? background : kPalette[attribute & 0x0F];
  const bool ninthRepeats = code >= kLineDrawingFirst && code <= kLineDrawingLast;
  const auto& glyph = font.glyphs[code];
  const int column = index % kColumns;
  const int row = index / kColumns;
  // Cell 81 is row 1, column 1, so its first pixel is 1 × 16 × 720 + 9 = 11529.
  std::uint32_t* out = pixels.data() + row * kCellHeight * kScreenWidth + column * kCellWidth;
  for (int line = 0; line < kCellHeight; ++line, out += kScreenWidth) {
    if (CursorCovers(state, index, line)) {
      // The cursor takes the foreground colour even where a blinking glyph is hidden.
      const std::uint32_t c = kPalette[attribute & 0x0F];
      for (int x = 0; x < kCellWidth; ++x) out[x] = c;
      continue;
    }
    const std::uint8_t bits = glyph[static_cast<std::size_t>(line)];
    for (int x = 0; x < kGlyphWidth; ++x) out[x] = (bits & (0x80 >> x)) ? foreground : background;
    // Bit 0 is the glyph's eighth column, the one this pixel continues.
    out[8] = ninthRepeats && (bits & 0x01) ? foreground : background;
  }
}

void RenderScreen(const std::uint8_t* cells, const TextState& state, const Font& font,
                  Pixels& pixels) {
  for (int i = 0; i < kCells; ++i) RenderCell(cells, i, state, font, pixels);
}

bool NeedsBlink(const std::uint8_t* cells, const TextState& state) {
  // An offset past the last cell matches no cell that is drawn, so such a cursor does not count.
  if (state.cursorVisible && state.cursorOffset < kCells) return true;
  for (int i = 0; i < kCells; ++i) {
    const std::uint8_t a = cells[i * 2 + 1];
    // Attribute 87h (7 on 0) counts; F7h (7 on 7) looks the same in both phases and does not.
    if ((a & kBlinkBit) && (a & 0x0F) != ((a >> 4) & 0x07)) return true;
  }
  return false;
}

}  // namespace pc::vga
