// The key mapper's bytes: each key's make and break codes, the sequences, the host's own
// combinations, and the keys let go when the window loses the keyboard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/KeyMapper.h"

namespace {

using pc::window::HostAction;
using pc::window::KeyMapper;
using Bytes = std::vector<std::uint8_t>;

// Copies the first `count` bytes of the mapper's buffer into a vector, so that the tests compare
// whole sequences and a mismatch prints its bytes. A count of 0 gives an empty vector, which is
// how "nothing is sent" shows below.
Bytes Of(const pc::term::ScanBytes& b) {
  return Bytes(b.bytes, b.bytes + b.count);
}

// Keeps only the bytes of the answer and drops its host action; a test that needs both calls
// Physical itself. A repeat is another key-down with no release before it.
Bytes Press(KeyMapper& m, SDL_Scancode s, bool repeat = false) {
  return Of(m.Physical(s, true, repeat).bytes);
}
// The answer depends on what this mapper has seen: a key it doesn't hold as pressed gives no
// bytes, so a release has to follow a Press on the same mapper.
Bytes Release(KeyMapper& m, SDL_Scancode s) {
  return Of(m.Physical(s, false, false).bytes);
}

// Every key of the 102-key board, checked against the PC's scan code set 1.
TEST(KeyMapperTest, EveryKeyPressRepeatAndRelease) {
  // Only the make code is listed; the break code is worked out from it in the loop.
  struct Case {
    SDL_Scancode key;
    Bytes make;
  };
  // Two SDL keys may share one code, as the two for 0x2B and the two for E0 38 do, so the table
  // can't be read backwards from code to key.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}},
      {SDL_SCANCODE_1, {0x02}},
      {SDL_SCANCODE_2, {0x03}},
      {SDL_SCANCODE_3, {0x04}},
      {SDL_SCANCODE_4, {0x05}},
      {SDL_SCANCODE_5, {0x06}},
      {SDL_SCANCODE_6, {0x07}},
      {SDL_SCANCODE_7, {0x08}},
      {SDL_SCANCODE_8, {0x09}},
      {SDL_SCANCODE_9, {0x0A}},
      {SDL_SCANCODE_0, {0x0B}},
      {SDL_SCANCODE_MINUS, {0x0C}},
      {SDL_SCANCODE_EQUALS, {0x0D}},
      {SDL_SCANCODE_BACKSPACE, {0x0E}},
      {SDL_SCANCODE_TAB, {0x0F}},
      {SDL_SCANCODE_Q, {0x10}},
      {SDL_SCANCODE_W, {0x11}},
      {SDL_SCANCODE_E, {0x12}},
      {SDL_SCANCODE_R, {0x13}},
      {SDL_SCANCODE_T, {0x14}},
      {SDL_SCANCODE_Y, {0x15}},
      {SDL_SCANCODE_U, {0x16}},
      {SDL_SCANCODE_I, {0x17}},
      {SDL_SCANCODE_O, {0x18}},
      {SDL_SCANCODE_P, {0x19}},
      {SDL_SCANCODE_LEFTBRACKET, {0x1A}},
      {SDL_SCANCODE_RIGHTBRACKET, {0x1B}},
      {SDL_SCANCODE_RETURN, {0x1C}},
      {SDL_SCANCODE_LCTRL, {0x1D}},
      {SDL_SCANCODE_A, {0x1E}},
      {SDL_SCANCODE_S, {0x1F}},
      {SDL_SCANCODE_D, {0x20}},
      {SDL_SCANCODE_F, {0x21}},
      {SDL_SCANCODE_G, {0x22}},
      {SDL_SCANCODE_H, {0x23}},
      {SDL_SCANCODE_J, {0x24}},
      {SDL_SCANCODE_K, {0x25}},
      {SDL_SCANCODE_L, {0x26}},
      {SDL_SCANCODE_SEMICOLON, {0x27}},
      {SDL_SCANCODE_APOSTROPHE, {0x28}},
      {SDL_SCANCODE_GRAVE, {0x29}},
      {SDL_SCANCODE_LSHIFT, {0x2A}},
      {SDL_SCANCODE_BACKSLASH, {0x2B}},
      {SDL_SCANCODE_NONUSHASH, {0x2B}},
      {SDL_SCANCODE_Z, {0x2C}},
      {SDL_SCANCODE_X, {0x2D}},
      {SDL_SCANCODE_C, {0x2E}},
      {SDL_SCANCODE_V, {0x2F}},
      {SDL_SCANCODE_B, {0x30}},
      {SDL_SCANCODE_N, {0x31}},
      {SDL_SCANCODE_M, {0x32}},
      {SDL_SCANCODE_COMMA, {0x33}},
      {SDL_SCANCODE_PERIOD, {0x34}},
      {SDL_SCANCODE_SLASH, {0x35}},
      {SDL_SCANCODE_RSHIFT, {0x36}},
      {SDL_SCANCODE_KP_MULTIPLY, {0x37}},
      {SDL_SCANCODE_LALT, {0x38}},
      {SDL_SCANCODE_SPACE, {0x39}},
      {SDL_SCANCODE_CAPSLOCK, {0x3A}},
      {SDL_SCANCODE_F1, {0x3B}},
      {SDL_SCANCODE_F2, {0x3C}},
      {SDL_SCANCODE_F3, {0x3D}},
      {SDL_SCANCODE_F4, {0x3E}},
      {SDL_SCANCODE_F5, {0x3F}},
      {SDL_SCANCODE_F6, {0x40}},
      {SDL_SCANCODE_F7, {0x41}},
      {SDL_SCANCODE_F8, {0x42}},
      {SDL_SCANCODE_F9, {0x43}},
      {SDL_SCANCODE_F10, {0x44}},
      {SDL_SCANCODE_NUMLOCKCLEAR, {0x45}},
      {SDL_SCANCODE_SCROLLLOCK, {0x46}},
      {SDL_SCANCODE_KP_7, {0x47}},
      {SDL_SCANCODE_KP_8, {0x48}},
      {SDL_SCANCODE_KP_9, {0x49}},
      {SDL_SCANCODE_KP_MINUS, {0x4A}},
      {SDL_SCANCODE_KP_4, {0x4B}},
      {SDL_SCANCODE_KP_5, {0x4C}},
      {SDL_SCANCODE_KP_6, {0x4D}},
      {SDL_SCANCODE_KP_PLUS, {0x4E}},
      {SDL_SCANCODE_KP_1, {0x4F}},
      {SDL_SCANCODE_KP_2, {0x50}},
      {SDL_SCANCODE_KP_3, {0x51}},
      {SDL_SCANCODE_KP_0, {0x52}},
      {SDL_SCANCODE_KP_PERIOD, {0x53}},
      {SDL_SCANCODE_NONUSBACKSLASH, {0x56}},
      {SDL_SCANCODE_F11, {0x57}},
      {SDL_SCANCODE_F12, {0x58}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}},
      {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}},
      {SDL_SCANCODE_MODE, {0xE0, 0x38}},
      {SDL_SCANCODE_HOME, {0xE0, 0x47}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}},
      {SDL_SCANCODE_PAGEUP, {0xE0, 0x49}},
      {SDL_SCANCODE_LEFT, {0xE0, 0x4B}},
      {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}},
      {SDL_SCANCODE_END, {0xE0, 0x4F}},
      {SDL_SCANCODE_DOWN, {0xE0, 0x50}},
      {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}},
      {SDL_SCANCODE_INSERT, {0xE0, 0x52}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53}},
      {SDL_SCANCODE_LGUI, {0xE0, 0x5B}},
      {SDL_SCANCODE_RGUI, {0xE0, 0x5C}},
      {SDL_SCANCODE_APPLICATION, {0xE0, 0x5D}},
  };
  for (const Case& c : cases) {
    // A new mapper for each row: a Ctrl or Alt left held by a failing row can't turn a later C,
    // F12 or Return into a combination.
    KeyMapper m;
    Bytes brk = c.make;
    // A break code is the make code with the top bit set in its last byte only; the E0 prefix
    // stays. So 1E becomes 9E, and E0 48 becomes E0 C8.
    brk.back() |= 0x80;
    EXPECT_EQ(Press(m, c.key), c.make) << c.key;
    // Auto-repeat sends the make code again, with no break code in between.
    EXPECT_EQ(Press(m, c.key, true), c.make) << c.key << " repeat";
    EXPECT_EQ(Release(m, c.key), brk) << c.key;
  }
}

// One mapper serves the whole test, so the order of the steps matters: each one starts from the
// keys the steps before it left held.
TEST(KeyMapperTest, PauseAndPrintScreenSendTheirSequences) {
  KeyMapper m;
  // Make and break in one go: E1 1D 45, then the same with the top bits set (1D gives 9D, 45 gives
  // C5). That leaves nothing to send for a repeat or for the release.
  const Bytes pause = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  EXPECT_EQ(Press(m, SDL_SCANCODE_PAUSE), pause);
  EXPECT_THAT(Press(m, SDL_SCANCODE_PAUSE, true), ::testing::IsEmpty());
  EXPECT_THAT(Release(m, SDL_SCANCODE_PAUSE), ::testing::IsEmpty());
  EXPECT_EQ(Press(m, SDL_SCANCODE_PRINTSCREEN), (Bytes{0xE0, 0x2A, 0xE0, 0x37}));
  // The release undoes the press in reverse order: first 37 as B7, then 2A as AA, each with its
  // own E0.
  EXPECT_EQ(Release(m, SDL_SCANCODE_PRINTSCREEN), (Bytes{0xE0, 0xB7, 0xE0, 0xAA}));
  // Ctrl+C is the Pause key too; neither the C nor its release reaches the PC.
  EXPECT_EQ(Press(m, SDL_SCANCODE_LCTRL), Bytes{0x1D});
  EXPECT_EQ(Press(m, SDL_SCANCODE_C), pause);
  EXPECT_THAT(Press(m, SDL_SCANCODE_C, true), ::testing::IsEmpty());
  EXPECT_THAT(Release(m, SDL_SCANCODE_C), ::testing::IsEmpty());
  // Ctrl's make code went out before the C turned the pair into Pause, so its break code must
  // follow, or the PC would think Ctrl still held.
  EXPECT_EQ(Release(m, SDL_SCANCODE_LCTRL), Bytes{0x9D});
  EXPECT_EQ(Press(m, SDL_SCANCODE_C), Bytes{0x2E});  // without Ctrl: the C
}

TEST(KeyMapperTest, KeysWithoutAPcKeyAndStrayReleasesGiveNothing) {
  KeyMapper m;
  for (SDL_Scancode s :
       {SDL_SCANCODE_F13, SDL_SCANCODE_VOLUMEUP, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_KP_EQUALS}) {
    EXPECT_THAT(Press(m, s), ::testing::IsEmpty()) << s;
  }
  EXPECT_THAT(Release(m, SDL_SCANCODE_A), ::testing::IsEmpty());  // pressed before we had it
  // A scancode past the end of SDL's range must also give no bytes.
  EXPECT_THAT(Press(m, static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 5)), ::testing::IsEmpty());
}

TEST(KeyMapperTest, TheHostsCombinationsNeverReachThePc) {
  // The modifier's own bytes are listed because they do reach the PC: when it goes down, nobody
  // knows yet whether a combination will follow.
  struct Case {
    SDL_Scancode modifier;
    Bytes modifierMake;
    SDL_Scancode key;
    HostAction action;
  };
  const Case cases[] = {
      {SDL_SCANCODE_LALT, {0x38}, SDL_SCANCODE_RETURN, HostAction::ToggleFullScreen},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, SDL_SCANCODE_KP_ENTER, HostAction::ToggleFullScreen},
      {SDL_SCANCODE_LCTRL, {0x1D}, SDL_SCANCODE_F12, HostAction::Screenshot},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, SDL_SCANCODE_F12, HostAction::Screenshot},
  };
  for (const Case& c : cases) {
    KeyMapper m;
    EXPECT_EQ(Press(m, c.modifier), c.modifierMake);
    // Called directly rather than through Press, since the action is needed along with the bytes.
    const auto first = m.Physical(c.key, true, false);
    EXPECT_EQ(first.action, c.action);
    EXPECT_EQ(first.bytes.count, 0);
    const auto again = m.Physical(c.key, true, true);  // auto-repeat: no second toggle
    EXPECT_EQ(again.bytes.count, 0);
    // Letting go of the modifier first: the key's release is still the host's.
    EXPECT_EQ(Release(m, c.modifier).size(), c.modifierMake.size());
    // The modifier is up by now, so the mapper has to remember that it kept this key's press;
    // otherwise the PC would get a break code for a key it never saw go down.
    const auto up = m.Physical(c.key, false, false);
    EXPECT_EQ(up.bytes.count, 0);
    EXPECT_EQ(up.action, HostAction::None);
    // Afterwards the key is the PC's again.
    EXPECT_FALSE(Press(m, c.key).empty());
  }
}

TEST(KeyMapperTest, LosingTheKeyboardLetsGoOfEveryHeldKey) {
  KeyMapper m;
  Press(m, SDL_SCANCODE_LSHIFT);
  Press(m, SDL_SCANCODE_RIGHT);
  Press(m, SDL_SCANCODE_A);
  Press(m, SDL_SCANCODE_B);
  Release(m, SDL_SCANCODE_B);
  // SDL numbers A before Right and Right before left Shift, so A's 9E comes first although Shift
  // was pressed first. B is absent because it was already released.
  EXPECT_EQ(Of(m.ReleaseAll()), (Bytes{0x9E, 0xE0, 0xCD, 0xAA}));  // in scancode order
  // The first call also forgets the held keys, so a second one has nothing to send.
  EXPECT_THAT(Of(m.ReleaseAll()), ::testing::IsEmpty());
  EXPECT_THAT(Release(m, SDL_SCANCODE_A), ::testing::IsEmpty());  // already let go
}

TEST(KeyMapperTest, CharactersModePlaysStrokes) {
  KeyMapper m;
  // A character: the German key with Shift around it (the key player's stroke).
  EXPECT_EQ(Of(m.Character(U'Z')), (Bytes{0x2A, 0x15, 0x95, 0xAA}));
  // AltGr is played here as a plain 38, whereas the physical right Alt sends E0 38.
  EXPECT_EQ(Of(m.Character(U'@')), (Bytes{0x38, 0x10, 0x90, 0xB8}));
  // Code page 437 has no euro sign, and no stroke is made up for it.
  EXPECT_THAT(Of(m.Character(U'€')), ::testing::IsEmpty());
  // Keys that type text give nothing as keys; the others their stroke.
  EXPECT_THAT(Of(m.CharactersModeKey(SDL_SCANCODE_Z, true, false).bytes), ::testing::IsEmpty());
  // The press carries the whole stroke, make and break together, so the release that follows is
  // empty.
  EXPECT_EQ(Of(m.CharactersModeKey(SDL_SCANCODE_DOWN, true, false).bytes),
            (Bytes{0xE0, 0x50, 0xE0, 0xD0}));
  EXPECT_THAT(Of(m.CharactersModeKey(SDL_SCANCODE_DOWN, false, false).bytes), ::testing::IsEmpty());
  EXPECT_EQ(Of(m.CharactersModeKey(SDL_SCANCODE_ESCAPE, true, false).bytes), (Bytes{0x01, 0x81}));
  // Modifiers alone send nothing; Ctrl+C is Pause; Alt+Return is the host's.
  EXPECT_THAT(Of(m.CharactersModeKey(SDL_SCANCODE_LCTRL, true, false).bytes), ::testing::IsEmpty());
  // Ctrl sent nothing, yet the mapper noted it as held; that is what makes this C a Pause.
  EXPECT_EQ(Of(m.CharactersModeKey(SDL_SCANCODE_C, true, false).bytes),
            (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  // The results of these two calls are ignored; they only change which modifiers are held, so that
  // Return meets Alt without Ctrl.
  m.CharactersModeKey(SDL_SCANCODE_LCTRL, false, false);
  m.CharactersModeKey(SDL_SCANCODE_LALT, true, false);
  const auto r = m.CharactersModeKey(SDL_SCANCODE_RETURN, true, false);
  EXPECT_EQ(r.action, HostAction::ToggleFullScreen);
  EXPECT_EQ(r.bytes.count, 0);
}

}  // namespace
