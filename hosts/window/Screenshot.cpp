#include "hosts/window/Screenshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/window/PngFile.h"
#include "hosts/vga/ScreenText.h"

namespace pc::window {
bool WriteScreenshot(const std::string& path, const vga::Pixels& pixels, const std::uint8_t* cells,
                     const vga::TextState& state, std::string& error) {
  Image image;
  image.width = vga::kScreenWidth;
  image.height = vga::kScreenHeight;
  image.pixels.assign(pixels.begin(), pixels.end());
  image.texts.emplace_back(kScreenKeyword, EncodeScreenText(cells, state));
  // Written under another name first, so that the file is never seen half written.
  const std::string part = path + ".part";
  if (!WritePng(part, image, error)) {
    std::remove(part.c_str());
    error = path + error.substr(std::min(error.size(), part.size()));
    return false;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    std::remove(part.c_str());
    return false;
  }
  return true;
}

}  // namespace pc::window
