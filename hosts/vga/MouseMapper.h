#pragma once
// Where the 720×400 screen sits in the window, and window pixels as the mouse driver's
// coordinates.
//
//   - Aspect::Exact shows the screen at the largest whole multiple of 720×400 that fits
//     (smaller than that, scaled down to fit), pixels square as on a modern display.
//   - Aspect::FourThree stretches it to the largest 4:3 area that fits, as a VGA monitor
//     showed the 400 lines: pixels a little taller than wide.
//   Either way the screen is centred and the rest of the window is black.
//
// The driver's virtual screen in text mode is 640×200, 8×8 pixels per cell; a window
// pixel maps to the driver pixel under it, and a pixel off the screen area to the
// nearest one on it, as the driver clamps.

#include <cstdint>

namespace pc::vga {

enum class Aspect : std::uint8_t { Exact, FourThree };

struct Viewport {
  int x = 0;
  int y = 0;
  int width = 720;
  int height = 400;
  bool operator==(const Viewport&) const = default;
};

/// The screen's place in a window of this size (in the window's pixels).
Viewport FitScreen(int windowWidth, int windowHeight, Aspect aspect);

/// The window size to open with: the largest whole multiple of the screen (in the
/// chosen aspect) that leaves room on a desktop of this size; 1× at least.
void InitialWindowSize(int desktopWidth, int desktopHeight, Aspect aspect, int& width, int& height);

struct DriverPoint {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool operator==(const DriverPoint&) const = default;
};

inline constexpr int kDriverWidth = 640;
inline constexpr int kDriverHeight = 200;

/// The driver's pixel under window pixel (x, y).
DriverPoint ToDriver(int x, int y, const Viewport& viewport);

}  // namespace pc::vga
