// Writes the icon files (hosts/window/icons) from the icon's drawing:
//
//   window_make_icons DIRECTORY
//
// damen.svg and damen-N.png for every installed size N.

#include <cstdio>
#include <fstream>
#include <string>

#include "hosts/window/Icon.h"
#include "hosts/window/PngFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  std::ofstream(directory + "/damen.svg") << pc::window::IconSvg();
  for (const int size : pc::window::kIconSizes) {
    pc::window::Image image;
    image.width = size;
    image.height = size;
    image.alpha = true;
    image.pixels = pc::window::IconPixels(size);
    std::string error;
    if (!pc::window::WritePng(directory + "/damen-" + std::to_string(size) + ".png", image, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
