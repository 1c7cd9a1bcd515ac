// The native renderer for the browser tests: reads what a screen shows as text (video
// memory, cursor, blink phases; hosts/vga/ScreenText.h) on standard input and writes the
// 720×400 pixels the window host draws for it to standard output, as RGB bytes, so that
// the page's canvas can be compared with them pixel for pixel.
//
//   render_screen FONT.psf < screen.txt > pixels.rgb

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hosts/vga/PsfFont.h"
#include "hosts/vga/ScreenText.h"
#include "hosts/vga/TextRenderer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: render_screen FONT.psf < screen.txt\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  std::string error;
  const std::optional<pc::vga::Font> font = pc::vga::ParsePsf(bytes, error);
  if (!font) {
    std::fprintf(stderr, "render_screen: %s\n", error.c_str());
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
  std::uint8_t cells[pc::vga::kColumns * pc::vga::kRows * 2];
  pc::vga::TextState state;
  if (!pc::vga::DecodeScreenText(text, cells, state)) {
    std::fputs("render_screen: not a screen's text\n", stderr);
    return 1;
  }
  static pc::vga::Pixels pixels;
  pc::vga::RenderScreen(cells, state, *font, pixels);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const std::uint32_t p : pixels) {
    rgb.push_back(static_cast<std::uint8_t>(p >> 16));
    rgb.push_back(static_cast<std::uint8_t>(p >> 8));
    rgb.push_back(static_cast<std::uint8_t>(p));
  }
  std::fwrite(rgb.data(), 1, rgb.size(), stdout);
  return 0;
}
