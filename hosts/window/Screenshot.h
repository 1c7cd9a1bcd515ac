#pragma once
// A screenshot: the screen's exact 720×400 pixels as a PNG file, with what they were
// drawn from in a text chunk named "Screen" (hosts/vga/ScreenText.h), so that a script
// can tell what the picture shows without reading pixels.

#include <cstdint>
#include <ctime>
#include <string>

#include "hosts/vga/ScreenText.h"
#include "hosts/vga/TextRenderer.h"

namespace pc::window {

inline constexpr const char* kScreenKeyword = "Screen";

using vga::DecodeScreenText;
using vga::EncodeScreenText;

/// The screen to `path`, whole or not at all, into what is there (OutputFile.h). On
/// failure `error` names the file and says why.
bool WriteScreenshot(const std::string& path, const vga::Pixels& pixels, const std::uint8_t* cells,
                     const vga::TextState& state, std::string& error);

/// The screenshot key's file: `damen-YYYYMMDD-HHMMSS.png` in the current directory for the
/// local time `when`, or `...-2.png`, `...-3.png` and so on where that name is taken; it
/// never replaces anything. `name` is the name it got.
bool WriteNewScreenshot(std::time_t when, const vga::Pixels& pixels, const std::uint8_t* cells,
                        const vga::TextState& state, std::string& name, std::string& error);

}  // namespace pc::window
