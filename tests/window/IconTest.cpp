// The icon files in the tree are the icon the program draws (window_make_icons writes
// them anew after a change to the drawing).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "hosts/window/Icon.h"
#include "hosts/window/PngFile.h"

namespace {

const std::string kIcons = std::string(DAMEN_SOURCE_DIR) + "/hosts/window/icons/";

TEST(IconTest, TheFilesAreTheDrawing) {
  for (const int size : pc::window::kIconSizes) {
    SCOPED_TRACE(size);
    pc::window::Image image;
    std::string error;
    ASSERT_TRUE(pc::window::ReadPng(kIcons + "damen-" + std::to_string(size) + ".png", image, error))
        << error;
    EXPECT_EQ(image.width, size);
    EXPECT_EQ(image.height, size);
    EXPECT_TRUE(image.alpha);
    EXPECT_EQ(image.pixels, pc::window::IconPixels(size));
  }
  std::ifstream in(kIcons + "damen.svg");
  std::stringstream svg;
  svg << in.rdbuf();
  EXPECT_EQ(svg.str(), pc::window::IconSvg());
}

}  // namespace
