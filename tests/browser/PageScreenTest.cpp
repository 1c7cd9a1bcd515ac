// The page's pure helpers: the canvas's pixel format, the cleared screen the page does
// not keep, and the completion the report button waits for.
#include "hosts/browser/PageScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using pc::vga::PixelRect;

TEST(PackRgba, TheRectsRowsInCanvasOrder) {
  static pc::vga::Pixels pixels{};
  pixels[1 * pc::vga::kScreenWidth + 1] = 0x112233;
  pixels[1 * pc::vga::kScreenWidth + 2] = 0x445566;
  pixels[2 * pc::vga::kScreenWidth + 1] = 0x778899;
  pixels[2 * pc::vga::kScreenWidth + 2] = 0xAABBCC;
  std::vector<std::uint8_t> out(16, 0);
  // The right and bottom edges are exclusive: {1, 1, 3, 3} covers columns 1 and 2 of rows 1 and 2.
  // The result counts pixels, not bytes, so 4 pixels fill the 16 bytes of out, each with an opaque
  // alpha last.
  ASSERT_EQ(pc::browser::PackRgba(pixels, PixelRect{1, 1, 3, 3}, out.data()), 4);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0xFF,
                                             0x77, 0x88, 0x99, 0xFF, 0xAA, 0xBB, 0xCC, 0xFF}));
  // Left beyond right and top beyond bottom make an empty rectangle, which yields no pixels.
  EXPECT_EQ(pc::browser::PackRgba(pixels, PixelRect{720, 400, 0, 0}, out.data()), 0);
}

struct BlankCase {
  const char* name;
  std::uint8_t character, attribute;
  // Counts cells, not bytes: 1999 is the last cell, at bytes 3998 and 3999.
  int odd;  // a cell that differs, -1 for none
  std::uint8_t oddCharacter, oddAttribute;
  bool blank;
};

TEST(IsBlank, OnlyAScreenClearedToOneBlank) {
  const BlankCase cases[] = {
      {"cleared to grey on black", 0x20, 0x07, -1, 0, 0, true},
      {"cleared to zeros", 0x00, 0x00, -1, 0, 0, true},
      {"one character left", 0x20, 0x07, 1999, 'X', 0x07, false},
      {"one colour left", 0x20, 0x07, 0, 0x20, 0x17, false},
      {"all one letter", 'A', 0x07, -1, 0, 0, false},
  };
  for (const BlankCase& c : cases) {
    std::uint8_t cells[4000];
    for (int i = 0; i < 2000; ++i) {
      cells[i * 2] = c.character;
      cells[i * 2 + 1] = c.attribute;
    }
    if (c.odd >= 0) {
      cells[c.odd * 2] = c.oddCharacter;
      cells[c.odd * 2 + 1] = c.oddAttribute;
    }
    EXPECT_EQ(pc::browser::IsBlank(cells), c.blank) << c.name;
  }
}

TEST(ShowsCompletion, TheTextWholeOnAnyRow) {
  std::uint8_t cells[4000];
  // Each call wipes the whole screen first, so just one text is ever on it. What passes column 79
  // is dropped, not wrapped to the next row.
  const auto put = [&](int row, int column, const char* text) {
    for (int i = 0; i < 2000; ++i) {
      cells[i * 2] = ' ';
      cells[i * 2 + 1] = 0x1F;
    }
    for (int i = 0; text[i] != 0 && column + i < 80; ++i)
      cells[(row * 80 + column + i) * 2] = static_cast<std::uint8_t>(text[i]);
  };
  put(0, 10, "fertig");
  // The completion text outlives the call that sets it, so this check has to come before
  // SetCompletionText.
  EXPECT_FALSE(pc::browser::ShowsCompletion(cells)) << "before the program says which text";
  const char done[] = "fertig";
  pc::browser::SetCompletionText(reinterpret_cast<const std::uint8_t*>(done), 6);
  EXPECT_TRUE(pc::browser::ShowsCompletion(cells));
  // Columns 74 to 79 of the last row: the match ends exactly on the final cell.
  put(24, 74, "fertig");
  EXPECT_TRUE(pc::browser::ShowsCompletion(cells));
  put(3, 76, "fertig");  // cut off at the right edge
  EXPECT_FALSE(pc::browser::ShowsCompletion(cells));
  put(0, 0, "fertiG");
  EXPECT_FALSE(pc::browser::ShowsCompletion(cells));
}

}  // namespace
