/*
 * Builds one Image from the screen's pixels, with the encoded cells and text state as its text
 * chunk, and writes it either to a given path or under a fresh name made from the time.
 */
#include "hosts/window/Screenshot.h"

#include <cstdio>

#include "hosts/window/OutputFile.h"
#include "hosts/window/PngFile.h"
#include "hosts/vga/ScreenText.h"

namespace pc::window {
namespace {

Image ScreenImage(const vga::Pixels& pixels, const std::uint8_t* cells, const vga::TextState& state) {
  Image image;
  image.width = vga::kScreenWidth;
  image.height = vga::kScreenHeight;
  image.pixels.assign(pixels.begin(), pixels.end());
  image.texts.emplace_back(kScreenKeyword, EncodeScreenText(cells, state));
  return image;
}

}  // namespace

bool WriteScreenshot(const std::string& path, const vga::Pixels& pixels, const std::uint8_t* cells,
                     const vga::TextState& state, std::string& error) {
  return WritePng(path, ScreenImage(pixels, cells, state), error);
}

bool WriteNewScreenshot(std::time_t when, const vga::Pixels& pixels, const std::uint8_t* cells,
                        const vga::TextState& state, std::string& name, std::string& error) {
  // Built once, so each name tried gets the same picture.
  const Image image = ScreenImage(pixels, cells, state);
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // The first try has no suffix, the second ends in "-2". Keep makes the write itself report a
  // taken name, so no separate check for the file is needed; any other result, failure included,
  // ends the loop.
  for (int n = 1;; ++n) {
    name = std::string("damen-") + stamp;
    if (n > 1) {
      name += '-';
      name += std::to_string(n);
    }
    name += ".png";
    const WriteResult result = WriteWholeFile(
        name, Existing::Keep,
        [&](std::FILE* file, std::string& why) { return WritePng(file, image, why); }, error);
    if (result != WriteResult::NameTaken) return result == WriteResult::Written;
  }
}

}  // namespace pc::window
