// Random byte streams into the keyboard interrupt: whatever arrives, only codes of the
// scheme come out, the queue stays within bounds, the Shift rule holds after every
// byte, and once the modifiers are released the keys give their plain codes again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "input/GermanLayout.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "tests/input/InputFixture.h"
#include "views/gui_lock/GuiLock.h"

namespace {

using input_test::KeyboardFixture;

bool InScheme(KeyCode code) {
  if (code >= 0 && code <= 101) return true;
  if (code == KeyEscape || code == KeyReturn || code == KeyBackspace) return true;
  return code >= KeyUp && code <= KeyEnd;
}

class LayoutFuzzTest : public KeyboardFixture, public ::testing::WithParamInterface<unsigned> {};

TEST_P(LayoutFuzzTest, RandomBytesGiveOnlySchemeCodesAndRecover) {
  StartLayout();
  std::mt19937 random(GetParam());
  std::uniform_int_distribution<int> byteValue(0, 255);
  std::uniform_int_distribution<int> drainEvery(1, 600);

  int codesSeen = 0;
  for (int i = 0; i < 20000; ++i) {
    std::uint8_t byte = static_cast<std::uint8_t>(byteValue(random));
    if (byte == 0xE1) byte = 0xE0;  // Pause would end the program
    host.Type({byte});

    const LayoutState s = GetLayoutState();
    ASSERT_EQ(s.shiftActive, s.capsLockOn != (s.leftShiftDown || s.rightShiftDown))
        << "after byte " << i << " (" << int{byte} << ")";
    ASSERT_EQ(GuiLock.load(), 0);
    ASSERT_LE(EventCount(), 255);
    if (drainEvery(random) == 1) {
      while (PopEvent()) {
        ASSERT_TRUE(InScheme(CurrentKey.load())) << CurrentKey.load();
        ++codesSeen;
      }
    }
  }
  while (PopEvent()) ASSERT_TRUE(InScheme(CurrentKey.load())) << CurrentKey.load();
  EXPECT_GT(codesSeen, 0);
  // The lock LEDs follow the lock states the stream left behind.
  const LayoutState s = GetLayoutState();
  const std::uint8_t leds =
      static_cast<std::uint8_t>((s.capsLockOn ? LedCapsLock : 0) | (s.numLockOn ? LedNumLock : 0) |
                                (s.scrollLockOn ? LedScrollLock : 0));
  EXPECT_EQ(LedState(), leds);

  // Release every modifier and lock key; switch Caps Lock off if the stream left it on.
  host.Type({0xAA, 0xB6, 0xB8, 0xBA, 0xC5, 0xC6});
  if (GetLayoutState().capsLockOn) host.Type({0x3A, 0xBA});
  const LayoutState released = GetLayoutState();
  ASSERT_FALSE(released.shiftActive || released.altDown || released.capsLockOn);

  host.Type({0x1E, 0x9E, 0x10, 0x90, 0x02, 0x82, 0x0C, 0x8C, 0x1C, 0x9C});
  const std::vector<KeyCode> plain = {2, 34, 60, 59, KeyReturn};
  EXPECT_EQ(Drain(), plain);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LayoutFuzzTest, ::testing::Values(1u, 2u, 3u, 20240601u, 77777u));

}  // namespace
