// Where the screen sits in the window, and window pixels as the driver's 640×200.

#include <gtest/gtest.h>

#include "hosts/vga/MouseMapper.h"

namespace {

using namespace pc::vga;

// At 1:1 the screen takes the largest whole multiple of 720×400 that fits, and the space left over
// is split evenly: 1500×900 holds it twice, leaving 60 columns and 100 rows, hence the origin (30,
// 50).
TEST(MouseMapperTest, TheScreensPlaceInTheWindow) {
  struct Case {
    int width, height;
    Aspect aspect;
    Viewport expected;
  };
  // Even a 0×0 window gets a viewport of 1×1, not an empty one.
  const Case cases[] = {
      {720, 400, Aspect::Exact, {0, 0, 720, 400}},
      {1440, 800, Aspect::Exact, {0, 0, 1440, 800}},
      {1500, 900, Aspect::Exact, {30, 50, 1440, 800}},  // whole multiples, centred
      {2000, 820, Aspect::Exact, {280, 10, 1440, 800}},
      {2200, 1300, Aspect::Exact, {20, 50, 2160, 1200}},
      {360, 400, Aspect::Exact, {0, 100, 360, 200}},  // too small: scaled down to fit
      {720, 100, Aspect::Exact, {270, 0, 180, 100}},
      {720, 540, Aspect::FourThree, {0, 0, 720, 540}},
      {1920, 1080, Aspect::FourThree, {240, 0, 1440, 1080}},  // stretched to fit, 4:3
      {800, 900, Aspect::FourThree, {0, 150, 800, 600}},
      {0, 0, Aspect::Exact, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitScreen(c.width, c.height, c.aspect), c.expected)
        << c.width << "×" << c.height << (c.aspect == Aspect::Exact ? " 1:1" : " 4:3");
  }
}

TEST(MouseMapperTest, TheFirstWindowLeavesRoomOnTheDesktop) {
  struct Case {
    int desktopWidth, desktopHeight;
    Aspect aspect;
    int width, height;
  };
  // The size stays short of what could just fit: 1440×1080 would take the whole height of a
  // 1920×1080 desktop at 4:3, so 720×540 is expected. At 1:1 it does not go below 720×400, even on
  // a 640×480 desktop that cannot hold it.
  const Case cases[] = {
      {1280, 1024, Aspect::Exact, 720, 400},       {1920, 1080, Aspect::Exact, 1440, 800},
      {3840, 2160, Aspect::Exact, 2880, 1600},     {1920, 1080, Aspect::FourThree, 720, 540},
      {2560, 1440, Aspect::FourThree, 1440, 1080}, {640, 480, Aspect::Exact, 720, 400},
  };
  for (const Case& c : cases) {
    int width = 0;
    int height = 0;
    InitialWindowSize(c.desktopWidth, c.desktopHeight, c.aspect, width, height);
    EXPECT_EQ(width, c.width) << c.desktopWidth << "×" << c.desktopHeight;
    EXPECT_EQ(height, c.height) << c.desktopWidth << "×" << c.desktopHeight;
  }
}

// A text cell is 9×16 screen pixels but 8×8 of the driver's, so the offset into the viewport is
// scaled by 640/width and 200/height and rounded down. In `one`, x 719 gives 719 × 640 / 720 =
// 639.1, so 639.
TEST(MouseMapperTest, WindowPixelsAsDriverPixels) {
  struct Case {
    int x, y;
    Viewport viewport;
    DriverPoint expected;
  };
  const Viewport one{0, 0, 720, 400};
  const Viewport two{30, 50, 1440, 800};
  // Rows scale by 200/1080 here: window row 500 gives 92.6, so 92, while x 100 lies left of the
  // viewport and becomes 0.
  const Viewport tall{240, 0, 1440, 1080};
  const Case cases[] = {
      {0, 0, one, {0, 0}},
      {719, 399, one, {639, 199}},
      {9, 16, one, {8, 8}},
      {8, 15, one, {7, 7}},  // the cell's last pixel
      {360, 200, one, {320, 100}},
      {30, 50, two, {0, 0}},
      {1469, 849, two, {639, 199}},
      {30 + 18, 50 + 32, two, {8, 8}},
      {240, 0, tall, {0, 0}},
      {1679, 1079, tall, {639, 199}},
      {240 + 720, 540, tall, {320, 100}},
      // Off the screen area: clamped to its edge, as the driver clamps.
      {-5, -5, one, {0, 0}},
      {2000, 2000, one, {639, 199}},
      {10, 900, two, {0, 199}},
      {1600, 0, two, {639, 0}},
      {29, 49, two, {0, 0}},
      {100, 500, tall, {0, 92}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToDriver(c.x, c.y, c.viewport), c.expected) << c.x << "," << c.y;
  }
}

}  // namespace
