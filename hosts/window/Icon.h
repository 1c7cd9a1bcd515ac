#pragma once
// The program's icon: its board as the report draws it (the frame's lines in yellow on the
// window's blue, the queens of the first solution it reports marked with an X), drawn from
// one list of shapes both as pixels (the window's icon, the PNG files) and as SVG. The
// files in hosts/window/icons are these drawings (tests/window checks that they still are).

#include <cstdint>
#include <string>
#include <vector>

namespace pc::window {

/// The icon at `size`×`size` pixels, 0xAARRGGBB row after row (not premultiplied).
std::vector<std::uint32_t> IconPixels(int size);

/// The icon as an SVG document.
std::string IconSvg();

/// The sizes installed as PNG files in the desktop's icon theme.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

}  // namespace pc::window
