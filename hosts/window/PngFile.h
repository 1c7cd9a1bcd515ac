#pragma once
// PNG files of the screen: 8-bit RGB, with text chunks. vga::Pixels are 0xRRGGBB words;
// with alpha (the icon), 0xAARRGGBB.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace pc::window {

struct Image {
  int width = 0;
  int height = 0;
  bool alpha = false;  ///< RGBA, the alpha in the pixels' top byte
  std::vector<std::uint32_t> pixels;
  std::vector<std::pair<std::string, std::string>> texts;  // keyword, text
};

/// Writes `image` into the stream. On failure `error` says why (the system's reason for a
/// failed write, else libpng's).
bool WritePng(std::FILE* file, const Image& image, std::string& error);
/// Writes `image` to `path` whole or not at all (OutputFile.h). On failure `error` names
/// the file and says why.
bool WritePng(const std::string& path, const Image& image, std::string& error);
/// Reads an RGB or RGBA PNG (8 bits per channel) and its text chunks.
bool ReadPng(const std::string& path, Image& image, std::string& error);

}  // namespace pc::window
