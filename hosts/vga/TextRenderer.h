#pragma once
// The colour text screen as a VGA shows it: 80×25 cells of 9×16 pixels (720×400).
//
//   - A cell's eight glyph columns come from the font; the ninth is background, except
//     for the line-drawing codes C0h-DFh, which repeat their eighth column so that
//     horizontal lines and frames join.
//   - Attribute: bits 3-0 foreground, bits 6-4 background, bit 7 blink (the foreground
//     shows in the blink's on phase only). The sixteen colours are the colour text
//     mode's, with brown as dark yellow (AA5500h).
//   - The cursor fills its scan lines of the cell in the cell's foreground colour, in the
//     cursor's on phase. The adapter's registers count lines of an 8-line cell; each of
//     those is two of the 16 shown.
//
// Pure: no SDL, no clock. Pixels are 0xRRGGBB words (the top byte zero), row after row.

#include <array>
#include <cstdint>

#include "hosts/vga/PsfFont.h"
#include "platform/Host.h"

namespace pc::vga {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;
inline constexpr int kScreenWidth = kColumns * kCellWidth;  // 720
inline constexpr int kScreenHeight = kRows * kCellHeight;   // 400
inline constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

/// What the screen shows besides video memory.
struct TextState {
  bool cursorVisible = false;
  std::uint16_t cursorOffset = 0;  // cell index
  std::uint8_t cursorStart = 6;    // scan lines of the 8-line cell
  std::uint8_t cursorEnd = 7;
  bool blinkOn = true;   // blinking characters show their foreground
  bool cursorOn = true;  // the cursor's own blink phase
};

/// The state a display snapshot holds, with the given blink phases.
TextState StateOf(const DisplaySnapshot& snapshot, bool blinkOn, bool cursorOn);

using Pixels = std::array<std::uint32_t, kScreenPixels>;

/// Draws cell `index` (row × 80 + column) of `cells` (4,000 bytes) into `pixels`.
void RenderCell(const std::uint8_t* cells, int index, const TextState& state, const Font& font,
                Pixels& pixels);
/// Draws every cell.
void RenderScreen(const std::uint8_t* cells, const TextState& state, const Font& font,
                  Pixels& pixels);

/// Whether the screen looks different in the two blink phases: a blinking cell whose
/// foreground differs from its background, or a visible cursor. A screen that does not
/// needs no wake-ups for blinking.
bool NeedsBlink(const std::uint8_t* cells, const TextState& state);

}  // namespace pc::vga
