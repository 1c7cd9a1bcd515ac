// PNG files: what is written reads back pixel for pixel with its text; the screenshot's
// text names the screen it shows; a file that cannot be written says so.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "hosts/window/PngFile.h"
#include "hosts/window/Screenshot.h"

namespace {

using namespace pc::window;
using namespace pc::vga;

TEST(PngTest, PixelsAndTextsReadBack) {
  Image image;
  image.width = 7;
  image.height = 3;
  // The factor gives each pixel three different channel bytes, pixel 1 being 0x0A0B0C, so swapped
  // channels or rows would show in the comparison.
  for (int i = 0; i < 21; ++i)
    image.pixels.push_back(static_cast<std::uint32_t>(i * 0x0A0B0C) & 0xFFFFFF);
  image.texts = {{"Screen", "hello"}, {"Other", std::string(3000, 'x')}};
  // The process id keeps test processes running side by side from sharing one file.
  const std::string path = testing::TempDir() + "/png" + std::to_string(getpid()) + ".png";
  std::string error;
  ASSERT_TRUE(WritePng(path, image, error)) << error;
  Image back;
  ASSERT_TRUE(ReadPng(path, back, error)) << error;
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.pixels, image.pixels);
  EXPECT_EQ(back.texts, image.texts);
  std::remove(path.c_str());
}

TEST(PngTest, FailuresSayWhy) {
  Image image;
  image.width = 1;
  image.height = 1;
  image.pixels = {0};
  std::string error;
  EXPECT_FALSE(WritePng("/nonexistent/dir/x.png", image, error));
  EXPECT_EQ(error, "'/nonexistent/dir/x.png': No such file or directory");
  const std::string path = testing::TempDir() + "/notpng" + std::to_string(getpid());
  // The unnamed stream closes at the end of this statement, so the text is on disk before ReadPng
  // opens the file.
  std::ofstream(path) << "not a picture";
  Image back;
  EXPECT_FALSE(ReadPng(path, back, error));
  // The string still holds the first failure's message, which lacks these words, so only a new
  // message passes.
  EXPECT_NE(error.find("keine lesbare PNG-Datei"), std::string::npos) << error;
  std::remove(path.c_str());
}

TEST(ScreenshotTest, TheScreenTextRoundTrips) {
  std::uint8_t cells[4000];
  // 13 is odd, so the products modulo 256 run through all byte values; the first three are 00, 0D
  // and 1A.
  for (int i = 0; i < 4000; ++i) cells[i] = static_cast<std::uint8_t>(i * 13);
  TextState state;
  state.cursorVisible = true;
  state.cursorOffset = 1999;
  state.cursorStart = 2;
  state.cursorEnd = 5;
  // The two blink flags differ so that exchanging them would change the text's ending.
  state.blinkOn = false;
  state.cursorOn = true;
  const std::string text = EncodeScreenText(cells, state);
  EXPECT_EQ(text.substr(0, 6), "000D1A");
  // 4000 bytes at two hex digits each put the state at offset 8000.
  EXPECT_EQ(text.substr(8000), " cursor 1 1999 2 5 blink 0 1");
  std::uint8_t back[4000] = {};
  TextState backState;
  ASSERT_TRUE(DecodeScreenText(text, back, backState));
  EXPECT_TRUE(std::equal(cells, cells + 4000, back));
  EXPECT_EQ(backState.cursorOffset, 1999);
  EXPECT_EQ(backState.cursorEnd, 5);
  EXPECT_FALSE(backState.blinkOn);
  // One hex digit short, the last byte is incomplete.
  EXPECT_FALSE(DecodeScreenText(text.substr(0, 7999), back, backState));
  EXPECT_FALSE(DecodeScreenText("zz" + text.substr(2), back, backState));
  // Here all cells are present, but the state breaks off after its first number.
  EXPECT_FALSE(DecodeScreenText(text.substr(0, 8000) + " cursor 1", back, backState));
}

}  // namespace
