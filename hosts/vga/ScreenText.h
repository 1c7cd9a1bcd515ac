#pragma once
// What a screen picture shows, as text: the video memory, the cursor and the blink phases
// its pixels were drawn from, so that a script or a test can tell what a picture shows
// without reading pixels (the window's screenshots carry it, the page hands it out).
//
//   8,000 hex digits of the 4,000 bytes of video memory, then
//   " cursor V OFFSET START END blink B C" (V, B, C are 0 or 1).

#include <cstdint>
#include <string>

#include "hosts/vga/TextRenderer.h"

namespace pc::vga {

std::string EncodeScreenText(const std::uint8_t* cells, const TextState& state);
/// False when `text` is not in that form.
bool DecodeScreenText(const std::string& text, std::uint8_t* cells, TextState& state);

}  // namespace pc::vga
