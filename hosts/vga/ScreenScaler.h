#pragma once
// The 720×400 screen at any other size, sharp: as if scaled by the whole multiple at or
// above the size first and then averaged down to it (each pixel of the result is the mean
// of the area it covers), which is the same as averaging the screen's pixels over the
// area each pixel of the result covers. A pixel of the screen that falls on whole pixels
// stays as it is, one that falls across a boundary is shared between the two; every row
// and column of the screen keeps the same weight, so the two lines of a double frame stay
// equally thick at 4:3 (720×540: each of the 400 rows becomes 1.35 rows), where taking
// the nearest pixel makes some rows one line thick and others two.
//
// Pure: no window system. Whole multiples need none of this (they are pixel copies).

#include <cstdint>
#include <vector>

#include "hosts/vga/ScreenPainter.h"
#include "hosts/vga/TextRenderer.h"

namespace pc::vga {

class ScreenScaler {
 public:
  /// Prepares for a result of this size.
  void SetSize(int width, int height);
  int Width() const { return columns_.size; }
  int Height() const { return rows_.size; }

  /// Draws what of the result depends on the part `changed` of `screen` into `out` (the
  /// result's pixels, `stride` of them a row, 0xRRGGBB) and returns that part of the
  /// result. Drawing a part gives the same pixels as drawing the whole.
  PixelRect Scale(const Pixels& screen, const PixelRect& changed, std::uint32_t* out,
                  int stride) const;

 private:
  // For each pixel of the result along one axis: the screen's pixels it covers and their
  // weights (of 256).
  struct Axis {
    int size = 0;
    std::vector<std::uint32_t> start;  // taps of result pixel i: [start[i], start[i + 1])
    std::vector<std::uint16_t> index;
    std::vector<std::uint16_t> weight;
    void Build(int from, int to);
    // The result's pixels that take any of the screen's pixels [first, last).
    void Depending(int first, int last, int& begin, int& end) const;
  };

  Axis columns_;
  Axis rows_;
  mutable std::vector<std::uint32_t> red_blue_;  // one row of the screen, weighted
  mutable std::vector<std::uint32_t> green_;
};

}  // namespace pc::vga
