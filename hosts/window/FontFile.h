#pragma once
// A console font file read from disk: plain or gzip-compressed, parsed by vga::ParsePsf.

#include <optional>
#include <string>

#include "hosts/vga/PsfFont.h"

namespace pc::window {

/// Reads the file (plain or gzip) and parses it. `error` names the file and the problem.
std::optional<vga::Font> LoadPsfFont(const std::string& path, std::string& error);

/// Where Debian's console-data package puts the PC font.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

}  // namespace pc::window
