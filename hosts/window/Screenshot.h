#pragma once
// A screenshot: the screen's exact 720×400 pixels as a PNG file, with what they were
// drawn from (video memory, the cursor, the blink phases) in a text chunk named
// "Screen", so that a script can tell what the picture shows without reading pixels.
//
//   Screen: 8,000 hex digits of the 4,000 bytes of video memory, then
//           " cursor V OFFSET START END blink B C" (V, B, C are 0 or 1).

#include <cstdint>
#include <optional>
#include <string>

#include "hosts/vga/TextRenderer.h"

namespace pc::window {

inline constexpr const char* kScreenKeyword = "Screen";

std::string EncodeScreenText(const std::uint8_t* cells, const vga::TextState& state);
/// False when `text` is not in that form.
bool DecodeScreenText(const std::string& text, std::uint8_t* cells, vga::TextState& state);

bool WriteScreenshot(const std::string& path, const vga::Pixels& pixels, const std::uint8_t* cells,
                     const vga::TextState& state, std::string& error);

}  // namespace pc::window
