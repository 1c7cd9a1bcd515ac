#pragma once
// PNG files of the screen: 8-bit RGB, with text chunks. vga::Pixels are 0xRRGGBB words.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pc::window {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::vector<std::pair<std::string, std::string>> texts;  // keyword, text
};

/// Writes `image` to `path` (replacing it). On failure `error` says why.
bool WritePng(const std::string& path, const Image& image, std::string& error);
/// Reads an RGB or RGBA PNG (8 bits per channel) and its text chunks.
bool ReadPng(const std::string& path, Image& image, std::string& error);

}  // namespace pc::window
