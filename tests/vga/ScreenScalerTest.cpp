// The screen at other sizes: whole multiples are copies, 4:3 keeps every row's weight (the
// double frame's two lines equally thick), a part drawn alone is the whole's.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "hosts/vga/ScreenScaler.h"
#include "hosts/vga/TextRenderer.h"

namespace {

using namespace pc::vga;

constexpr PixelRect kWhole{0, 0, kScreenWidth, kScreenHeight};

struct Result {
  int width;
  int height;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Result Scaled(const Pixels& screen, int width, int height) {
  ScreenScaler scaler;
  scaler.SetSize(width, height);
  Result r{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  EXPECT_EQ(scaler.Scale(screen, kWhole, r.pixels.data(), width), (PixelRect{0, 0, width, height}));
  return r;
}

std::unique_ptr<Pixels> Noise(unsigned seed) {
  auto p = std::make_unique<Pixels>();
  std::mt19937 random(seed);
  for (auto& pixel : *p) pixel = random() & 0xFFFFFF;
  return p;
}

TEST(ScreenScalerTest, WholeMultiplesAreCopies) {
  const auto screen = Noise(1);
  for (const int k : {1, 2, 3}) {
    const Result r = Scaled(*screen, kScreenWidth * k, kScreenHeight * k);
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        ASSERT_EQ(r.At(x, y), (*screen)[static_cast<std::size_t>(y / k * kScreenWidth + x / k)])
            << k << "x at " << x << "," << y;
      }
    }
  }
}

// The double frame's line (═) in the glyph rows 6 and 8 of every text row, yellow on blue,
// one line at a time: at 720×540 each comes out 1.35 rows thick in all (the sum of its
// share over the rows), wherever the text row falls among the result's rows; the columns,
// 720 to 720, stay as they are.
TEST(ScreenScalerTest, AtFourThreeEveryLineKeepsItsWeight) {
  constexpr std::uint32_t kYellow = 0xFFFF55;
  constexpr std::uint32_t kBlue = 0x0000AA;
  const auto line = [&](int glyphRow) {
    auto p = std::make_unique<Pixels>();
    p->fill(kBlue);
    for (int row = 0; row < kRows; ++row) {
      std::fill_n(p->begin() + (row * kCellHeight + glyphRow) * kScreenWidth, kScreenWidth, kYellow);
    }
    return p;
  };
  const Result upper = Scaled(*line(6), 720, 540);
  const Result lower = Scaled(*line(8), 720, 540);
  // A line's thickness in result rows: its red over the column, in units of full red.
  const auto thickness = [](const Result& r, int x, int firstRow, int lastRow) {
    double sum = 0;
    for (int y = firstRow; y < lastRow; ++y) sum += (r.At(x, y) >> 16 & 0xFF) / 255.0;
    return sum;
  };
  for (int row = 0; row < kRows; ++row) {
    // The text row's result rows, and a little to each side.
    const int first = std::max(0, row * 540 / kRows - 2);
    const int last = std::min(540, (row + 1) * 540 / kRows + 2);
    for (const int x : {0, 4, 719}) {
      EXPECT_NEAR(thickness(upper, x, first, last), 1.35, 0.02) << "text row " << row;
      EXPECT_NEAR(thickness(lower, x, first, last), 1.35, 0.02) << "text row " << row;
    }
  }
  // Across, nothing is shared: a column's pixels are one screen column's.
  const auto screen = Noise(2);
  const Result r = Scaled(*screen, 720, 540);
  for (int x = 0; x < 720; x += 7) {
    EXPECT_EQ(r.At(x, 0), (*screen)[static_cast<std::size_t>(x)]) << x;
  }
}

// Smaller than the screen: each pixel is the mean of what it covers.
TEST(ScreenScalerTest, HalfSizeIsTheMeanOfFour) {
  auto screen = std::make_unique<Pixels>();
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      (*screen)[static_cast<std::size_t>(y * kScreenWidth + x)] = (x + y) % 2 ? 0xFFFFFF : 0x000000;
    }
  }
  const Result r = Scaled(*screen, 360, 200);
  for (const std::uint32_t p : r.pixels) ASSERT_EQ(p, 0x808080u);
}

// A changed part drawn alone, into the last result, gives the pixels of the whole drawn
// again, at sizes of every kind.
TEST(ScreenScalerTest, APartDrawnAloneIsTheWholesPart) {
  for (const auto& [width, height] : {std::pair{720, 540}, {1440, 1080}, {1000, 613}, {500, 300}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const auto before = Noise(3);
    Result partial = Scaled(*before, width, height);
    auto after = std::make_unique<Pixels>(*before);
    const PixelRect changed{9 * 17, 16 * 5, 9 * 30, 16 * 7};  // a few cells
    for (int y = changed.top; y < changed.bottom; ++y) {
      for (int x = changed.left; x < changed.right; ++x) {
        (*after)[static_cast<std::size_t>(y * kScreenWidth + x)] ^= 0x5A5A5A;
      }
    }
    ScreenScaler scaler;
    scaler.SetSize(width, height);
    const PixelRect drawn = scaler.Scale(*after, changed, partial.pixels.data(), width);
    EXPECT_FALSE(drawn.Empty());
    EXPECT_LT((drawn.right - drawn.left) * (drawn.bottom - drawn.top), width * height / 4);
    EXPECT_EQ(partial.pixels, Scaled(*after, width, height).pixels);
  }
}

}  // namespace
