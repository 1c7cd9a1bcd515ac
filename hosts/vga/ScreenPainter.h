#pragma once
// The screen's pixels kept up to date with video memory and the blink, drawing only what
// looks different: a graphical host takes a display snapshot when the machine says the
// display changed, paints it here, and copies the changed part to its window or canvas.
//
//   - A cell is drawn again when its character or attribute changed, when it blinks and
//     the blink phase flipped, or when the cursor came or went there.
//   - The blink phases are the VGA's at 70 frames a second: the cursor changes every 8
//     frames (114 ms), blinking characters every 16 (228 ms), both counted from 0 on the
//     host's clock, so that two hosts show the same phases at the same time.
//
// Pure: no window system, no clock of its own.

#include <cstdint>

#include "hosts/vga/TextRenderer.h"
#include "platform/Host.h"

namespace pc::vga {

inline constexpr std::uint64_t kCursorPhaseMs = 114;
inline constexpr std::uint64_t kBlinkPhaseMs = 2 * kCursorPhaseMs;

/// The snapshot's state with the blink phases at `nowMs`.
TextState StateAt(const DisplaySnapshot& snapshot, std::uint64_t nowMs);

/// A part of the screen in pixels, right and bottom exclusive.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
  bool operator==(const PixelRect&) const = default;
};

class ScreenPainter {
 public:
  /// Brings the pixels up to these cells (4,000 bytes) in this state. Returns whether
  /// anything was drawn. The first paint draws everything.
  bool Paint(const std::uint8_t* cells, const TextState& state, const Font& font);
  /// Whether painting these would draw anything.
  bool WouldChange(const std::uint8_t* cells, const TextState& state) const;
  /// The part drawn since the last call, which it forgets.
  PixelRect TakeChanged();
  /// The next paint draws everything again (a new font, say).
  void Invalidate() { drawn_ = false; }

  /// Milliseconds from `nowMs` until the screen shown looks different by blinking alone;
  /// -1 when nothing on it blinks.
  int BlinkTimeout(std::uint64_t nowMs) const;

  bool Drawn() const { return drawn_; }
  const Pixels& Image() const { return pixels_; }
  /// The cells and state the pixels show.
  const std::uint8_t* Shown() const { return shown_; }
  const TextState& ShownState() const { return shownState_; }

 private:
  void Draw(int cell, const std::uint8_t* cells, const TextState& state, const Font& font);

  Pixels pixels_{};
  std::uint8_t shown_[kColumns * kRows * 2] = {};
  TextState shownState_;
  bool drawn_ = false;
  PixelRect changed_{kScreenWidth, kScreenHeight, 0, 0};
};

}  // namespace pc::vga
