#pragma once
// Pure helpers of the page's side: the canvas's pixel format, and whether a screen says
// that the search is complete (the page then offers the report).

#include <cstddef>
#include <cstdint>

#include "hosts/vga/ScreenPainter.h"

namespace pc::browser {

/// The part `rect` of `pixels` (0xRRGGBB) as RGBA rows, packed, as a canvas takes them;
/// returns the number of pixels written to `out`.
int PackRgba(const vga::Pixels& pixels, const vga::PixelRect& rect, std::uint8_t* out);

/// Whether the cells (4,000 bytes) are a cleared screen: every cell the same blank.
bool IsBlank(const std::uint8_t* cells);

/// The progress line's text once the search is complete (code page 437), from the
/// program's main before the machine starts; at most 80 characters.
void SetCompletionText(const std::uint8_t* text, std::size_t length);
/// Whether a row of these cells (4,000 bytes) shows that text.
bool ShowsCompletion(const std::uint8_t* cells);

}  // namespace pc::browser
