#pragma once
// A screenshot: the screen's exact 720×400 pixels as a PNG file, with what they were
// drawn from in a text chunk named "Screen" (hosts/vga/ScreenText.h), so that a script
// can tell what the picture shows without reading pixels.

#include <cstdint>
#include <optional>
#include <string>

#include "hosts/vga/ScreenText.h"
#include "hosts/vga/TextRenderer.h"

namespace pc::window {

inline constexpr const char* kScreenKeyword = "Screen";

using vga::DecodeScreenText;
using vga::EncodeScreenText;

bool WriteScreenshot(const std::string& path, const vga::Pixels& pixels, const std::uint8_t* cells,
                     const vga::TextState& state, std::string& error);

}  // namespace pc::window
