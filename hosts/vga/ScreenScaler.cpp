#include "hosts/vga/ScreenScaler.h"

#include <algorithm>

namespace pc::vga {
namespace {

constexpr std::uint32_t kFull = 256;  // the weights of one result pixel add up to this

// Red and blue in one word, green in another: weighted sums of up to 255 × 256 fit in each
// channel's 16 bits.
constexpr std::uint32_t kRedBlue = 0x00FF00FF;
constexpr std::uint32_t kGreen = 0x0000FF00;

}  // namespace

void ScreenScaler::Axis::Build(int from, int to) {
  size = std::max(to, 0);
  start.assign(1, 0);
  index.clear();
  weight.clear();
  // In units of 1/(from × to): result pixel i covers [i × from, (i + 1) × from), screen
  // pixel s covers [s × to, (s + 1) × to).
  const auto f = static_cast<std::int64_t>(from);
  const auto t = static_cast<std::int64_t>(to);
  for (std::int64_t i = 0; i < t; ++i) {
    const std::int64_t begin = i * f;
    const std::int64_t end = begin + f;
    const std::size_t first = index.size();
    std::uint32_t given = 0;
    std::size_t largest = first;
    for (std::int64_t s = begin / t; s < from && s * t < end; ++s) {
      const std::int64_t overlap = std::min(end, (s + 1) * t) - std::max(begin, s * t);
      if (overlap <= 0) continue;
      const auto w = static_cast<std::uint32_t>(overlap * kFull / f);
      index.push_back(static_cast<std::uint16_t>(s));
      weight.push_back(static_cast<std::uint16_t>(w));
      given += w;
      if (weight.size() == first + 1 || w > weight[largest]) largest = weight.size() - 1;
    }
    // What the rounding down left goes to the pixel that covers most.
    if (weight.size() > first) weight[largest] = static_cast<std::uint16_t>(weight[largest] + kFull - given);
    start.push_back(static_cast<std::uint32_t>(index.size()));
  }
}

void ScreenScaler::Axis::Depending(int first, int last, int& begin, int& end) const {
  begin = size;
  end = 0;
  for (int i = 0; i < size; ++i) {
    const std::uint16_t low = index[start[static_cast<std::size_t>(i)]];
    const std::uint16_t high = index[start[static_cast<std::size_t>(i) + 1] - 1];
    if (high >= first && low < last) {
      begin = std::min(begin, i);
      end = i + 1;
    }
  }
}

void ScreenScaler::SetSize(int width, int height) {
  if (width == columns_.size && height == rows_.size) return;
  columns_.Build(kScreenWidth, width);
  rows_.Build(kScreenHeight, height);
}

PixelRect ScreenScaler::Scale(const Pixels& screen, const PixelRect& changed, std::uint32_t* out,
                              int stride) const {
  PixelRect r;
  columns_.Depending(changed.left, changed.right, r.left, r.right);
  rows_.Depending(changed.top, changed.bottom, r.top, r.bottom);
  if (r.Empty()) return PixelRect{};
  // The screen's columns these result columns take.
  const int from = columns_.index[columns_.start[static_cast<std::size_t>(r.left)]];
  const int to = columns_.index[columns_.start[static_cast<std::size_t>(r.right)] - 1] + 1;
  red_blue_.resize(kScreenWidth);
  green_.resize(kScreenWidth);
  std::uint32_t* redBlueRow = red_blue_.data();
  std::uint32_t* greenRow = green_.data();
  const std::uint32_t* rowStart = rows_.start.data();
  const std::uint32_t* columnStart = columns_.start.data();
  const std::uint16_t* columnIndex = columns_.index.data();
  const std::uint16_t* columnWeight = columns_.weight.data();
  for (int y = r.top; y < r.bottom; ++y) {
    // Down first: the screen's rows this result row covers, weighted, for the columns
    // needed (a row that covers one screen row alone is that row).
    const std::uint32_t firstTap = rowStart[y];
    const std::uint32_t lastTap = rowStart[y + 1];
    if (lastTap - firstTap == 1) {
      const std::uint32_t* row = screen.data() + rows_.index[firstTap] * kScreenWidth;
      for (int x = from; x < to; ++x) {
        redBlueRow[x] = row[x] & kRedBlue;
        greenRow[x] = row[x] & kGreen;
      }
    } else {
      std::fill(redBlueRow + from, redBlueRow + to, 0x00800080u);
      std::fill(greenRow + from, greenRow + to, 0x00008000u);
      for (std::uint32_t k = firstTap; k < lastTap; ++k) {
        const std::uint32_t w = rows_.weight[k];
        const std::uint32_t* row = screen.data() + rows_.index[k] * kScreenWidth;
        for (int x = from; x < to; ++x) {
          redBlueRow[x] += (row[x] & kRedBlue) * w;
          greenRow[x] += (row[x] & kGreen) * w;
        }
      }
      for (int x = from; x < to; ++x) {
        redBlueRow[x] = redBlueRow[x] >> 8 & kRedBlue;
        greenRow[x] = greenRow[x] >> 8 & kGreen;
      }
    }
    // Then across.
    std::uint32_t* line = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    for (int x = r.left; x < r.right; ++x) {
      const std::uint32_t first = columnStart[x];
      const std::uint32_t last = columnStart[x + 1];
      if (last - first == 1) {
        line[x] = redBlueRow[columnIndex[first]] | greenRow[columnIndex[first]];
        continue;
      }
      std::uint32_t redBlue = 0x00800080;
      std::uint32_t green = 0x00008000;
      for (std::uint32_t k = first; k < last; ++k) {
        redBlue += redBlueRow[columnIndex[k]] * columnWeight[k];
        green += greenRow[columnIndex[k]] * columnWeight[k];
      }
      line[x] = (redBlue >> 8 & kRedBlue) | (green >> 8 & kGreen);
    }
  }
  return r;
}

}  // namespace pc::vga
