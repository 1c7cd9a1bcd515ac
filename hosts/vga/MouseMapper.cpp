/*
 * Fits the 720×400 screen into a window and converts window pixels to the mouse driver's 640×200
 * grid. FitScreen computes the viewport and ToDriver undoes its offset and scale, so the viewport
 * passed in must be the one the screen is currently shown with. The functions keep no state.
 */
#include "hosts/vga/MouseMapper.h"

#include <algorithm>

#include "hosts/vga/TextRenderer.h"

namespace pc::vga {
namespace {

// The area's size at scale 1 in each aspect.
void BaseSize(Aspect aspect, int& width, int& height) {
  width = kScreenWidth;
  height = aspect == Aspect::FourThree ? kScreenWidth * 3 / 4 : kScreenHeight;  // 720×540
}

}  // namespace

Viewport FitScreen(int windowWidth, int windowHeight, Aspect aspect) {
  windowWidth = std::max(windowWidth, 1);
  windowHeight = std::max(windowHeight, 1);
  int baseWidth = 0;
  int baseHeight = 0;
  BaseSize(aspect, baseWidth, baseHeight);
  Viewport v;
  const int scale = std::min(windowWidth / baseWidth, windowHeight / baseHeight);
  // Exact in a 1500×900 window gets scale 2: 1440×800 at (30, 50). Otherwise the shapes are
  // compared by cross-multiplying, in long: FourThree in 1000×900 has 540000 against 648000, so
  // the width limits and the height is 750.
  if (aspect == Aspect::Exact && scale >= 1) {
    v.width = baseWidth * scale;
    v.height = baseHeight * scale;
  } else if (static_cast<long>(windowWidth) * baseHeight <=
             static_cast<long>(windowHeight) * baseWidth) {
    // Limited by the width.
    v.width = windowWidth;
    v.height =
        std::max(1, static_cast<int>(static_cast<long>(windowWidth) * baseHeight / baseWidth));
  } else {
    v.height = windowHeight;
    v.width =
        std::max(1, static_cast<int>(static_cast<long>(windowHeight) * baseWidth / baseHeight));
  }
  v.x = (windowWidth - v.width) / 2;
  v.y = (windowHeight - v.height) / 2;
  return v;
}

void InitialWindowSize(int desktopWidth, int desktopHeight, Aspect aspect, int& width,
                       int& height) {
  int baseWidth = 0;
  int baseHeight = 0;
  BaseSize(aspect, baseWidth, baseHeight);
  // Room for the desktop's panels and the window's frame.
  const int roomWidth = desktopWidth * 9 / 10;
  const int roomHeight = desktopHeight * 9 / 10;
  // Whole division drops the fraction: a 1920×1080 desktop leaves 1728×972, which is 2× for Exact
  // but 1× for FourThree.
  const int scale = std::max(1, std::min(roomWidth / baseWidth, roomHeight / baseHeight));
  width = baseWidth * scale;
  height = baseHeight * scale;
}

DriverPoint ToDriver(int x, int y, const Viewport& v) {
  const long dx = (static_cast<long>(x) - v.x) * kDriverWidth / std::max(v.width, 1);
  const long dy = (static_cast<long>(y) - v.y) * kDriverHeight / std::max(v.height, 1);
  // Left of or above the area the division rounds towards zero, which the clamp covers.
  DriverPoint p;
  // Clamped before the cast, so a negative value cannot wrap to a large one. The first pixel past
  // the right edge works out as 640 and becomes 639.
  p.x = static_cast<std::uint16_t>(std::clamp<long>(x < v.x ? -1 : dx, 0, kDriverWidth - 1));
  p.y = static_cast<std::uint16_t>(std::clamp<long>(y < v.y ? -1 : dy, 0, kDriverHeight - 1));
  return p;
}

}  // namespace pc::vga
