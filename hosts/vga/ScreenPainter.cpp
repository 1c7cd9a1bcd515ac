/*
 * Keeps a pixel picture in step with the text screen by redrawing only the cells that differ.
 * `shown_` and `shownState_` record what the pixels show; WouldChange compares new input with
 * them, and Paint draws and then updates them. The changed rectangle grows over successive paints
 * until TakeChanged hands it out and empties it.
 */
#include "hosts/vga/ScreenPainter.h"

#include <algorithm>
#include <cstring>

namespace pc::vga {
namespace {

constexpr int kCells = kColumns * kRows;

// Leaves out `blinkOn`, which matters only when something shown blinks and is compared separately.
bool SameCursor(const TextState& a, const TextState& b) {
  return a.cursorVisible == b.cursorVisible && a.cursorOffset == b.cursorOffset &&
         a.cursorStart == b.cursorStart && a.cursorEnd == b.cursorEnd && a.cursorOn == b.cursorOn;
}

}  // namespace

TextState StateAt(const DisplaySnapshot& snapshot, std::uint64_t nowMs) {
  return StateOf(snapshot, (nowMs / kBlinkPhaseMs) % 2 == 0, (nowMs / kCursorPhaseMs) % 2 == 0);
}

bool ScreenPainter::WouldChange(const std::uint8_t* cells, const TextState& state) const {
  if (!drawn_) return true;
  if (std::memcmp(cells, shown_, sizeof shown_) != 0 || !SameCursor(state, shownState_))
    return true;
  // The cells and cursor are known to be equal here, so asking about the shown ones answers for
  // the new ones too.
  return NeedsBlink(shown_, shownState_) && state.blinkOn != shownState_.blinkOn;
}

bool ScreenPainter::Paint(const std::uint8_t* cells, const TextState& state, const Font& font) {
  if (!WouldChange(cells, state)) return false;
  if (!drawn_) {
    RenderScreen(cells, state, font, pixels_);
    changed_ = {0, 0, kScreenWidth, kScreenHeight};
    drawn_ = true;
  } else {
    const bool blinkFlipped = state.blinkOn != shownState_.blinkOn;
    for (int i = 0; i < kCells; ++i) {
      const bool differs = std::memcmp(cells + i * 2, shown_ + i * 2, 2) != 0;
      const bool blinks = blinkFlipped && (cells[i * 2 + 1] & 0x80) != 0;
      if (differs || blinks) Draw(i, cells, state, font);
    }
    if (!SameCursor(state, shownState_)) {
      // The old cell is redrawn to remove the cursor and the new one to show it, both from the new
      // state. Draw ignores an offset that is off the screen.
      Draw(shownState_.cursorOffset, cells, state, font);
      Draw(state.cursorOffset, cells, state, font);
    }
  }
  // Only after the drawing, since the loop above compares against the old contents.
  std::memcpy(shown_, cells, sizeof shown_);
  shownState_ = state;
  return true;
}

void ScreenPainter::Draw(int cell, const std::uint8_t* cells, const TextState& state,
                         const Font& font) {
  if (cell < 0 || cell >= kCells) return;
  RenderCell(cells, cell, state, font, pixels_);
  const int top = cell / kColumns * kCellHeight;
  const int left = cell % kColumns * kCellWidth;
  changed_.left = std::min(changed_.left, left);
  changed_.top = std::min(changed_.top, top);
  changed_.right = std::max(changed_.right, left + kCellWidth);
  changed_.bottom = std::max(changed_.bottom, top + kCellHeight);
}

PixelRect ScreenPainter::TakeChanged() {
  const PixelRect r = changed_;
  // Inside out on purpose: the minimum and maximum in Draw then take the first cell's bounds
  // exactly. Taken again with nothing drawn, the rectangle has its right edge left of its left
  // one.
  changed_ = {kScreenWidth, kScreenHeight, 0, 0};
  return r;
}

int ScreenPainter::BlinkTimeout(std::uint64_t nowMs) const {
  if (!drawn_ || !NeedsBlink(shown_, shownState_)) return -1;
  const std::uint64_t period = shownState_.cursorVisible ? kCursorPhaseMs : kBlinkPhaseMs;
  // Time left to the next phase change on the clock StateAt uses: with a period of 200, 450 gives
  // 150. On a boundary it is a whole period, never 0.
  return static_cast<int>(period - nowMs % period);
}

}  // namespace pc::vga
