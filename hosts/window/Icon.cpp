/*
 * Builds the icon from a list of flat-coloured shapes and outputs it either as pixels or as SVG.
 * Shapes lays out the background, the grid and the crosses in units of a 64-unit square, bottom to
 * top, and both outputs depend on that order. IconPixels samples points against the shapes through
 * Covers, while IconSvg writes each shape as an element. A new kind of shape therefore needs
 * handling in both Covers and IconSvg.
 */
#include "hosts/window/Icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace pc::window {
namespace {

// Drawn on a 64-unit square.
constexpr double kUnits = 64;
// Equal to entries 1 and 14 of the text renderer's kPalette, but written out here, so a change
// there does not carry over.
constexpr std::uint32_t kBlue = 0x0000AA;    // the window's background
constexpr std::uint32_t kYellow = 0xFFFF55;  // the report's board and its marks
constexpr double kCorner = 7;                // the background's rounded corners
constexpr double kBoard = 7;    // where the board's first line starts
constexpr double kPitch = 6;                 // one square, its line included
constexpr double kLine = 1;
constexpr double kMark = 1.2;  // the X's stroke
// The first solution the program reports: the queen's column in each row, 1 to 8.
constexpr std::array<int, 8> kQueens = {4, 2, 7, 3, 6, 8, 5, 1};

struct Point {
  double x, y;
};

// A shape: an axis-parallel rectangle (with rounded corners, radius `r`), or a convex
// quadrilateral (an X's stroke) within the rectangle x, y, w, h.
struct Shape {
  bool quad = false;
  double x = 0, y = 0, w = 0, h = 0, r = 0;
  std::array<Point, 4> corners{};
  std::uint32_t rgb = 0;

  bool Covers(double px, double py) const {
    // Left and top are inclusive, right and bottom exclusive, so a point on the edge between two
    // touching rectangles belongs to one of them. Quadrilaterals need x, y, w and h set too, or
    // this test rejects every point.
    if (px < x || px >= x + w || py < y || py >= y + h) return false;  // the bounds first
    if (quad) {
      for (std::size_t i = 0; i < 4; ++i) {
        const Point a = corners[i];
        const Point b = corners[(i + 1) % 4];
        // The cross product tells which side of the edge a→b the point lies on. With the corners
        // in Stroke's order the inside gives positive values; the reverse order would reject the
        // interior.
        if ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x) < 0) return false;
      }
      return true;
    }
    // The point is clamped to the rectangle shrunk by `r`, and its distance to the clamped point
    // is compared with `r`. Away from the corners at most one coordinate moves, by no more than
    // `r`, so only the corners get cut. With `r` = 0 nothing moves, and each point within the
    // bounds passes.
    const double cx = px < x + r ? x + r : px > x + w - r ? x + w - r : px;
    const double cy = py < y + r ? y + r : py > y + h - r ? y + h - r : py;
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
  }
};

// A stroke from a to b, `width` wide, its corners in the order Covers wants.
Shape Stroke(Point a, Point b, double width) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  // Half the width along the unit normal, to be added on one side and subtracted on the other. The
  // points a and b must differ, since the length is the divisor.
  const double nx = -dy / length * width / 2;
  const double ny = dx / length * width / 2;
  Shape s;
  s.quad = true;
  s.corners = {Point{a.x - nx, a.y - ny}, Point{b.x - nx, b.y - ny}, Point{b.x + nx, b.y + ny},
               Point{a.x + nx, a.y + ny}};
  // The search for the bounds starts from the opposite extremes, which works for corners within
  // the 0 to 64 square.
  s.x = s.y = kUnits;
  double right = 0;
  double bottom = 0;
  for (const Point& c : s.corners) {
    s.x = std::min(s.x, c.x);
    s.y = std::min(s.y, c.y);
    right = std::max(right, c.x);
    bottom = std::max(bottom, c.y);
  }
  s.w = right - s.x;
  s.h = bottom - s.y;
  s.rgb = kYellow;
  return s;
}

// Bottom to top.
std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  Shape background;
  background.w = kUnits;
  background.h = kUnits;
  background.r = kCorner;
  background.rgb = kBlue;
  shapes.push_back(background);
  // Eight squares and the closing line make 6 × 8 + 1 = 49 units, so the board runs from 7 to 56
  // on both axes.
  const double length = kPitch * 8 + kLine;
  for (int i = 0; i <= 8; ++i) {
    Shape across;
    across.x = kBoard;
    across.y = kBoard + kPitch * i;
    across.w = length;
    across.h = kLine;
    across.rgb = kYellow;
    shapes.push_back(across);
    // The same line with its axes swapped; colour is all that carries over unchanged.
    Shape down = across;
    down.x = across.y;
    down.y = kBoard;
    down.w = kLine;
    down.h = length;
    shapes.push_back(down);
  }
  // Keeps the strokes clear of the grid: their ends spread about 0.42 units (0.6 / √2) along each
  // axis, less than this inset.
  const double inset = 0.9;
  for (int row = 0; row < 8; ++row) {
    // The inside of the square, without its lines. Row 0 has column 4, so left is 7 + 6 × 3 + 1 =
    // 26 and right is 31, with top 8 and bottom 13.
    const double left = kBoard + kPitch * (kQueens[static_cast<std::size_t>(row)] - 1) + kLine;
    const double top = kBoard + kPitch * row + kLine;
    const double right = left + kPitch - kLine;
    const double bottom = top + kPitch - kLine;
    shapes.push_back(Stroke({left + inset, top + inset}, {right - inset, bottom - inset}, kMark));
    shapes.push_back(Stroke({right - inset, top + inset}, {left + inset, bottom - inset}, kMark));
  }
  return shapes;
}

}  // namespace

std::vector<std::uint32_t> IconPixels(int size) {
  const std::vector<Shape> shapes = Shapes();
  constexpr int kSamples = 8;  // per pixel and axis
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  const double unit = kUnits / size;
  // The pointers lead into `shapes`, which must not change while they are in use. The list is
  // rebuilt for each pixel, so the 64 samples test few shapes.
  std::vector<const Shape*> near;  // top first: the shapes whose bounds reach the pixel
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      near.clear();
      for (auto s = shapes.rbegin(); s != shapes.rend(); ++s) {
        if (s->x < (px + 1) * unit && s->x + s->w > px * unit && s->y < (py + 1) * unit &&
            s->y + s->h > py * unit) {
          near.push_back(&*s);
        }
      }
      int covered = 0;
      int red = 0, green = 0, blue = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of an 8 × 8 grid within the pixel, then are scaled to icon
          // units; at size 16 a pixel is 4 units wide.
          const double x = (px + (sx + 0.5) / kSamples) * unit;
          const double y = (py + (sy + 0.5) / kSamples) * unit;
          for (const Shape* s : near) {
            if (!s->Covers(x, y)) continue;
            ++covered;
            red += static_cast<int>(s->rgb >> 16 & 0xFF);
            green += static_cast<int>(s->rgb >> 8 & 0xFF);
            blue += static_cast<int>(s->rgb & 0xFF);
            // The topmost shape decides the sample's colour; going on would count the sample again
            // for what lies beneath.
            break;
          }
        }
      }
      std::uint32_t argb = 0;
      if (covered > 0) {
        // Colours are averaged over the covered samples alone, so a half-covered pixel at a
        // rounded corner keeps the full blue and only its alpha drops. Adding half the divisor
        // rounds to nearest.
        const auto average = [&](int sum) {
          return static_cast<std::uint32_t>((sum + covered / 2) / covered);
        };
        // With 32 of 64 samples covered this is (8160 + 32) / 64 = 128.
        const auto alpha =
            static_cast<std::uint32_t>((covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
        argb = alpha << 24 | average(red) << 16 | average(green) << 8 | average(blue);
      }
      pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(size) +
             static_cast<std::size_t>(px)] = argb;
    }
  }
  return pixels;
}

std::string IconSvg() {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n";
  char line[256];
  // SVG paints later elements over earlier ones, so the list's bottom-to-top order is written as
  // it is.
  for (const Shape& s : Shapes()) {
    if (s.quad) {
      std::snprintf(line, sizeof line, "  <polygon fill=\"#%06X\" points=\"%g,%g %g,%g %g,%g %g,%g\"/>\n",
                    s.rgb, s.corners[0].x, s.corners[0].y, s.corners[1].x, s.corners[1].y,
                    s.corners[2].x, s.corners[2].y, s.corners[3].x, s.corners[3].y);
    } else if (s.r > 0) {
      std::snprintf(line, sizeof line,
                    "  <rect fill=\"#%06X\" x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\"/>\n",
                    s.rgb, s.x, s.y, s.w, s.h, s.r);
    } else {
      std::snprintf(line, sizeof line,
                    "  <rect fill=\"#%06X\" x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\"/>\n", s.rgb,
                    s.x, s.y, s.w, s.h);
    }
    svg += line;
  }
  return svg + "</svg>\n";
}

}  // namespace pc::window
