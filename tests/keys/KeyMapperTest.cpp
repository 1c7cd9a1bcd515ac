// The key mapper's bytes: each key's make and break codes, the sequences, the host's own
// combinations, and the keys let go when the window loses the keyboard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "hosts/keys/KeyMapper.h"

namespace {

using pc::keys::HostAction;
using pc::keys::KeyMapper;
using pc::keys::Usage;
using Bytes = std::vector<std::uint8_t>;

// Only the first count bytes belong to the result. As a vector it can be compared whole, and a
// failure prints the bytes.
Bytes Of(const pc::keys::ScanBytes& b) {
  return Bytes(b.bytes, b.bytes + b.count);
}

// Keeps the bytes and drops the host action, so tests that care about the action call Physical
// themselves.
Bytes Press(KeyMapper& m, Usage s, bool repeat = false) {
  return Of(m.Physical(s, true, repeat).bytes);
}
Bytes Release(KeyMapper& m, Usage s) {
  return Of(m.Physical(s, false, false).bytes);
}

// Every key of the 102-key board, checked against the PC's scan code set 1.
TEST(KeyMapperTest, EveryKeyPressRepeatAndRelease) {
  struct Case {
    Usage key;
    Bytes make;
  };
  // Keys that share a last byte are told apart by the E0h prefix alone: Numpad8 is 48h and ArrowUp
  // is E0h 48h. Backslash and IntlHash are two usages for one PC key, so both give 2Bh.
  const Case cases[] = {
      {Usage::Escape, {0x01}},
      {Usage::Digit1, {0x02}},
      {Usage::Digit2, {0x03}},
      {Usage::Digit3, {0x04}},
      {Usage::Digit4, {0x05}},
      {Usage::Digit5, {0x06}},
      {Usage::Digit6, {0x07}},
      {Usage::Digit7, {0x08}},
      {Usage::Digit8, {0x09}},
      {Usage::Digit9, {0x0A}},
      {Usage::Digit0, {0x0B}},
      {Usage::Minus, {0x0C}},
      {Usage::Equal, {0x0D}},
      {Usage::Backspace, {0x0E}},
      {Usage::Tab, {0x0F}},
      {Usage::KeyQ, {0x10}},
      {Usage::KeyW, {0x11}},
      {Usage::KeyE, {0x12}},
      {Usage::KeyR, {0x13}},
      {Usage::KeyT, {0x14}},
      {Usage::KeyY, {0x15}},
      {Usage::KeyU, {0x16}},
      {Usage::KeyI, {0x17}},
      {Usage::KeyO, {0x18}},
      {Usage::KeyP, {0x19}},
      {Usage::BracketLeft, {0x1A}},
      {Usage::BracketRight, {0x1B}},
      {Usage::Enter, {0x1C}},
      {Usage::ControlLeft, {0x1D}},
      {Usage::KeyA, {0x1E}},
      {Usage::KeyS, {0x1F}},
      {Usage::KeyD, {0x20}},
      {Usage::KeyF, {0x21}},
      {Usage::KeyG, {0x22}},
      {Usage::KeyH, {0x23}},
      {Usage::KeyJ, {0x24}},
      {Usage::KeyK, {0x25}},
      {Usage::KeyL, {0x26}},
      {Usage::Semicolon, {0x27}},
      {Usage::Quote, {0x28}},
      {Usage::Backquote, {0x29}},
      {Usage::ShiftLeft, {0x2A}},
      {Usage::Backslash, {0x2B}},
      {Usage::IntlHash, {0x2B}},
      {Usage::KeyZ, {0x2C}},
      {Usage::KeyX, {0x2D}},
      {Usage::KeyC, {0x2E}},
      {Usage::KeyV, {0x2F}},
      {Usage::KeyB, {0x30}},
      {Usage::KeyN, {0x31}},
      {Usage::KeyM, {0x32}},
      {Usage::Comma, {0x33}},
      {Usage::Period, {0x34}},
      {Usage::Slash, {0x35}},
      {Usage::ShiftRight, {0x36}},
      {Usage::NumpadMultiply, {0x37}},
      {Usage::AltLeft, {0x38}},
      {Usage::Space, {0x39}},
      {Usage::CapsLock, {0x3A}},
      {Usage::F1, {0x3B}},
      {Usage::F2, {0x3C}},
      {Usage::F3, {0x3D}},
      {Usage::F4, {0x3E}},
      {Usage::F5, {0x3F}},
      {Usage::F6, {0x40}},
      {Usage::F7, {0x41}},
      {Usage::F8, {0x42}},
      {Usage::F9, {0x43}},
      {Usage::F10, {0x44}},
      {Usage::NumLock, {0x45}},
      {Usage::ScrollLock, {0x46}},
      {Usage::Numpad7, {0x47}},
      {Usage::Numpad8, {0x48}},
      {Usage::Numpad9, {0x49}},
      {Usage::NumpadSubtract, {0x4A}},
      {Usage::Numpad4, {0x4B}},
      {Usage::Numpad5, {0x4C}},
      {Usage::Numpad6, {0x4D}},
      {Usage::NumpadAdd, {0x4E}},
      {Usage::Numpad1, {0x4F}},
      {Usage::Numpad2, {0x50}},
      {Usage::Numpad3, {0x51}},
      {Usage::Numpad0, {0x52}},
      {Usage::NumpadDecimal, {0x53}},
      {Usage::IntlBackslash, {0x56}},
      {Usage::F11, {0x57}},
      {Usage::F12, {0x58}},
      {Usage::NumpadEnter, {0xE0, 0x1C}},
      {Usage::ControlRight, {0xE0, 0x1D}},
      {Usage::NumpadDivide, {0xE0, 0x35}},
      {Usage::AltRight, {0xE0, 0x38}},
      {Usage::Home, {0xE0, 0x47}},
      {Usage::ArrowUp, {0xE0, 0x48}},
      {Usage::PageUp, {0xE0, 0x49}},
      {Usage::ArrowLeft, {0xE0, 0x4B}},
      {Usage::ArrowRight, {0xE0, 0x4D}},
      {Usage::End, {0xE0, 0x4F}},
      {Usage::ArrowDown, {0xE0, 0x50}},
      {Usage::PageDown, {0xE0, 0x51}},
      {Usage::Insert, {0xE0, 0x52}},
      {Usage::Delete, {0xE0, 0x53}},
      {Usage::MetaLeft, {0xE0, 0x5B}},
      {Usage::MetaRight, {0xE0, 0x5C}},
      {Usage::ContextMenu, {0xE0, 0x5D}},
  };
  for (const Case& c : cases) {
    // A new mapper for each key, so that nothing held or remembered from one case can change the
    // next, as a held Ctrl would for C.
    KeyMapper m;
    Bytes brk = c.make;
    // A break code is the make code with the top bit set in its last byte, while a prefix stays as
    // it is: 1Eh becomes 9Eh, and E0h 48h becomes E0h C8h.
    brk.back() |= 0x80;
    EXPECT_EQ(Press(m, c.key), c.make) << static_cast<int>(c.key);
    // An auto-repeat sends the make code again with no break code in between, so a held key
    // appears as a run of makes and one final break.
    EXPECT_EQ(Press(m, c.key, true), c.make) << static_cast<int>(c.key) << " repeat";
    EXPECT_EQ(Release(m, c.key), brk) << static_cast<int>(c.key);
  }
}

TEST(KeyMapperTest, PauseAndPrintScreenSendTheirSequences) {
  KeyMapper m;
  // The sequence already contains its own break half, 9Dh and C5h being 1Dh and 45h with the top
  // bit set. That is why the press sends all of it and neither a repeat nor the release adds
  // anything.
  const Bytes pause = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  EXPECT_EQ(Press(m, Usage::Pause), pause);
  EXPECT_THAT(Press(m, Usage::Pause, true), ::testing::IsEmpty());
  EXPECT_THAT(Release(m, Usage::Pause), ::testing::IsEmpty());
  // Two prefixed codes go down, 2Ah and then 37h. The release lets them go in the opposite order,
  // B7h and then AAh.
  EXPECT_EQ(Press(m, Usage::PrintScreen), (Bytes{0xE0, 0x2A, 0xE0, 0x37}));
  EXPECT_EQ(Release(m, Usage::PrintScreen), (Bytes{0xE0, 0xB7, 0xE0, 0xAA}));
  // Ctrl+C is the Pause key too; neither the C nor its release reaches the PC.
  EXPECT_EQ(Press(m, Usage::ControlLeft), Bytes{0x1D});
  // Ctrl has already sent its 1Dh, and the Pause sequence follows in place of the C's 2Eh. Ctrl
  // itself stays an ordinary held key, so its release below still sends 9Dh.
  EXPECT_EQ(Press(m, Usage::KeyC), pause);
  EXPECT_THAT(Press(m, Usage::KeyC, true), ::testing::IsEmpty());
  // The C's press never sent 2Eh, so a break code here would release a key that the PC never saw
  // go down.
  EXPECT_THAT(Release(m, Usage::KeyC), ::testing::IsEmpty());
  EXPECT_EQ(Release(m, Usage::ControlLeft), Bytes{0x9D});
  EXPECT_EQ(Press(m, Usage::KeyC), Bytes{0x2E});  // without Ctrl: the C
}

TEST(KeyMapperTest, KeysWithoutAPcKeyAndStrayReleasesGiveNothing) {
  KeyMapper m;
  // Real usages for which the mapper has no scan code, and None. They must yield an empty result
  // rather than a made-up byte.
  for (Usage s : {Usage::F13, Usage::VolumeUp, Usage::None, Usage::NumpadEqual}) {
    EXPECT_THAT(Press(m, s), ::testing::IsEmpty()) << static_cast<int>(s);
  }
  EXPECT_THAT(Release(m, Usage::KeyA), ::testing::IsEmpty());  // pressed before we had it
  // A value beyond the range of usages must be turned away as well, not looked up as if it were a
  // key.
  EXPECT_THAT(Press(m, static_cast<Usage>(pc::keys::kUsageCount + 5)), ::testing::IsEmpty());
}

TEST(KeyMapperTest, TheHostsCombinationsNeverReachThePc) {
  struct Case {
    Usage modifier;
    Bytes modifierMake;
    Usage key;
    HostAction action;
  };
  // Left and right modifiers are both covered, and so are both Enter keys for the full-screen
  // switch. The modifier's own bytes still reach the PC; only the second key is held back.
  const Case cases[] = {
      {Usage::AltLeft, {0x38}, Usage::Enter, HostAction::ToggleFullScreen},
      {Usage::AltRight, {0xE0, 0x38}, Usage::NumpadEnter, HostAction::ToggleFullScreen},
      {Usage::ControlLeft, {0x1D}, Usage::F12, HostAction::Screenshot},
      {Usage::ControlRight, {0xE0, 0x1D}, Usage::F12, HostAction::Screenshot},
  };
  for (const Case& c : cases) {
    KeyMapper m;
    EXPECT_EQ(Press(m, c.modifier), c.modifierMake);
    // The whole result is kept here because Press would lose the action.
    const auto first = m.Physical(c.key, true, false);
    EXPECT_EQ(first.action, c.action);
    EXPECT_EQ(first.bytes.count, 0);
    const auto again = m.Physical(c.key, true, true);  // auto-repeat: no second toggle
    EXPECT_EQ(again.bytes.count, 0);
    // Letting go of the modifier first: the key's release is still the host's.
    EXPECT_EQ(Release(m, c.modifier).size(), c.modifierMake.size());
    // By now the modifier is up, so the mapper cannot recognise the combination from the modifiers
    // held. It must have remembered that this key's press was taken by the host, or a break code
    // without a make would go out.
    const auto up = m.Physical(c.key, false, false);
    EXPECT_EQ(up.bytes.count, 0);
    EXPECT_EQ(up.action, HostAction::None);
    // Afterwards the key is the PC's again.
    EXPECT_FALSE(Press(m, c.key).empty());
  }
}

TEST(KeyMapperTest, LosingTheKeyboardLetsGoOfEveryHeldKey) {
  KeyMapper m;
  // The presses are made in the order Shift, Right, A, and B is pressed and let go again.
  // ReleaseAll must therefore leave B out and must not simply replay the order of pressing.
  Press(m, Usage::ShiftLeft);
  Press(m, Usage::ArrowRight);
  Press(m, Usage::KeyA);
  Press(m, Usage::KeyB);
  Release(m, Usage::KeyB);
  EXPECT_EQ(Of(m.ReleaseAll()), (Bytes{0x9E, 0xE0, 0xCD, 0xAA}));  // in scancode order
  // The first call also forgets the keys, so a second one finds nothing held and sends no break
  // code twice.
  EXPECT_THAT(Of(m.ReleaseAll()), ::testing::IsEmpty());
  EXPECT_THAT(Release(m, Usage::KeyA), ::testing::IsEmpty());  // already let go
}

TEST(KeyMapperTest, CharactersModePlaysStrokes) {
  KeyMapper m;
  // A character: the German key with Shift around it (the key player's stroke).
  EXPECT_EQ(Of(m.Character(U'Z')), (Bytes{0x2A, 0x15, 0x95, 0xAA}));
  // The Alt that goes around the key is the left one, 38h without a prefix: Alt down, Q down, Q
  // up, Alt up.
  EXPECT_EQ(Of(m.Character(U'@')), (Bytes{0x38, 0x10, 0x90, 0xB8}));
  // A character for which there is no stroke gives an empty result, not a substitute.
  EXPECT_THAT(Of(m.Character(U'€')), ::testing::IsEmpty());
  // Keys that type text give nothing as keys; the others their stroke.
  EXPECT_THAT(Of(m.CharactersModeKey(Usage::KeyZ, true, false).bytes), ::testing::IsEmpty());
  // In characters mode the press already carries both make and break, so the release checked next
  // has nothing left to send.
  EXPECT_EQ(Of(m.CharactersModeKey(Usage::ArrowDown, true, false).bytes),
            (Bytes{0xE0, 0x50, 0xE0, 0xD0}));
  EXPECT_THAT(Of(m.CharactersModeKey(Usage::ArrowDown, false, false).bytes), ::testing::IsEmpty());
  EXPECT_EQ(Of(m.CharactersModeKey(Usage::Escape, true, false).bytes), (Bytes{0x01, 0x81}));
  // Modifiers alone send nothing; Ctrl+C is Pause; Alt+Return is the host's.
  EXPECT_THAT(Of(m.CharactersModeKey(Usage::ControlLeft, true, false).bytes), ::testing::IsEmpty());
  // The Ctrl press just before sent no bytes, but the mapper kept it as held, and that is what
  // turns this C into Pause.
  EXPECT_EQ(Of(m.CharactersModeKey(Usage::KeyC, true, false).bytes),
            (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  // Ctrl is let go first, so that the Return below is judged with Alt alone held.
  m.CharactersModeKey(Usage::ControlLeft, false, false);
  m.CharactersModeKey(Usage::AltLeft, true, false);
  // Alt was remembered without sending anything, as Ctrl was. The combination yields only the
  // action, and no byte of Return or Alt reaches the PC.
  const auto r = m.CharactersModeKey(Usage::Enter, true, false);
  EXPECT_EQ(r.action, HostAction::ToggleFullScreen);
  EXPECT_EQ(r.bytes.count, 0);
}

}  // namespace
