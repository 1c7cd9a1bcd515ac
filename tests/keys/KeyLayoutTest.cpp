// The window's keys through the program's own German layout on the headless machine:
// every key of a German keyboard, pressed where it sits, gives the character printed on
// it (plain, with Shift, with AltGr); the named keys their key codes; and in characters
// mode every character the layout has comes back as itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "hosts/keys/KeyMapper.h"
#include "input/GermanLayout.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/Cp437.h"

namespace {

using pc::keys::KeyMapper;
using pc::keys::Usage;

class WindowKeysOnLayout : public ::testing::Test {
 protected:
  WindowKeysOnLayout() {
    InstallKeyboard();
    InstallGermanLayout();
  }
  std::vector<KeyCode> Send(const pc::keys::ScanBytes& bytes) {
    host.Type(std::vector<std::uint8_t>(bytes.bytes, bytes.bytes + bytes.count));
    std::vector<KeyCode> codes;
    while (PopEvent()) codes.push_back(CurrentKey.load());
    return codes;
  }
  std::vector<KeyCode> Stroke(KeyMapper& m, Usage key, Usage modifier) {
    std::vector<KeyCode> codes;
    const auto add = [&](std::vector<KeyCode> more) {
      codes.insert(codes.end(), more.begin(), more.end());
    };
    if (modifier != Usage::None) add(Send(m.Physical(modifier, true, false).bytes));
    add(Send(m.Physical(key, true, false).bytes));
    add(Send(m.Physical(key, false, false).bytes));
    if (modifier != Usage::None) add(Send(m.Physical(modifier, false, false).bytes));
    return codes;
  }
  pc::HeadlessHost host;
};

// The key code of a character: its place in the layout's character table.
KeyCode CodeOf(char32_t ch) {
  const int cp = cp437::FromUnicode(ch);
  for (KeyCode code = 0; code < 256; ++code) {
    if (CharTable[code] == cp) return code;
  }
  return -1;
}

// The German board's legends, key by key (0: nothing printed in that place).
TEST_F(WindowKeysOnLayout, EveryKeyGivesItsLegend) {
  struct Case {
    Usage key;
    const char* legends;  // plain, Shift, AltGr (UTF-8, a space for none)
  };
  const Case cases[] = {
      {Usage::Digit1, "1! "},      {Usage::Digit2, "2\"²"},      {Usage::Digit3, "3§ⁿ"},
      {Usage::Digit4, "4$ "},      {Usage::Digit5, "5% "},       {Usage::Digit6, "6& "},
      {Usage::Digit7, "7/{"},      {Usage::Digit8, "8(["},       {Usage::Digit9, "9)]"},
      {Usage::Digit0, "0=}"},      {Usage::Minus, "ß?\\"},       {Usage::KeyQ, "qQ@"},
      {Usage::KeyW, "wW "},        {Usage::KeyE, "eE "},         {Usage::KeyR, "rR "},
      {Usage::KeyT, "tT "},        {Usage::KeyY, "zZ "},         {Usage::KeyU, "uU "},
      {Usage::KeyI, "iI "},        {Usage::KeyO, "oO "},         {Usage::KeyP, "pP "},
      {Usage::BracketLeft, "üÜ "}, {Usage::BracketRight, "+*~"}, {Usage::KeyA, "aA "},
      {Usage::KeyS, "sS "},        {Usage::KeyD, "dD "},         {Usage::KeyF, "fF "},
      {Usage::KeyG, "gG "},        {Usage::KeyH, "hH "},         {Usage::KeyJ, "jJ "},
      {Usage::KeyK, "kK "},        {Usage::KeyL, "lL "},         {Usage::Semicolon, "öÖ "},
      {Usage::Quote, "äÄ "},       {Usage::IntlHash, "#' "},     {Usage::Backslash, "#' "},
      {Usage::KeyZ, "yY "},        {Usage::KeyX, "xX "},         {Usage::KeyC, "cC "},
      {Usage::KeyV, "vV "},        {Usage::KeyB, "bB "},         {Usage::KeyN, "nN "},
      {Usage::KeyM, "mM "},        {Usage::Comma, ",; "},        {Usage::Period, ".: "},
      {Usage::Slash, "-_ "},
  };
  for (const Case& c : cases) {
    std::u32string legends;
    for (const char* p = c.legends; *p != 0;) {
      const auto b = static_cast<unsigned char>(*p);
      const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
      char32_t ch = n == 1 ? b : b & (0x3F >> (n - 1));
      for (int i = 1; i < n; ++i) ch = ch << 6 | (static_cast<unsigned char>(p[i]) & 0x3F);
      legends += ch;
      p += n;
    }
    ASSERT_EQ(legends.size(), 3u) << static_cast<int>(c.key);
    const Usage modifiers[3] = {Usage::None, Usage::ShiftLeft, Usage::AltRight};
    for (int m = 0; m < 3; ++m) {
      if (legends[static_cast<std::size_t>(m)] == U' ') continue;
      KeyMapper mapper;
      EXPECT_EQ(Stroke(mapper, c.key, modifiers[m]),
                std::vector<KeyCode>{CodeOf(legends[static_cast<std::size_t>(m)])})
          << "usage " << static_cast<int>(c.key) << " level " << m;
    }
  }
  KeyMapper mapper;
  EXPECT_EQ(Stroke(mapper, Usage::Space, Usage::None), std::vector<KeyCode>{0});
}

TEST_F(WindowKeysOnLayout, NamedKeysGiveTheirKeyCodes) {
  struct Case {
    Usage key;
    std::vector<KeyCode> codes;
  };
  const Case cases[] = {
      // The keypad's cursor keys lack the E0h prefix: the layout gives nothing for them.
      // (First: a Delete's release leaves its prefix pending for the next key.)
      {Usage::Numpad8, {}},
      {Usage::Numpad2, {}},
      {Usage::Escape, {KeyEscape}},
      {Usage::Enter, {KeyReturn}},
      {Usage::NumpadEnter, {KeyReturn}},
      {Usage::Backspace, {KeyBackspace}},
      {Usage::ArrowUp, {KeyUp}},
      {Usage::ArrowDown, {KeyDown}},
      {Usage::ArrowLeft, {KeyLeft}},
      {Usage::ArrowRight, {KeyRight}},
      {Usage::PageUp, {KeyPageUp}},
      {Usage::PageDown, {KeyPageDown}},
      {Usage::Home, {KeyHome}},
      {Usage::End, {KeyEnd}},
      {Usage::Insert, {KeyInsert}},
      {Usage::Delete, {KeyDelete}},
      {Usage::F1, {}},
      {Usage::ControlLeft, {}},
  };
  for (const Case& c : cases) {
    KeyMapper mapper;
    EXPECT_EQ(Stroke(mapper, c.key, Usage::None), c.codes) << static_cast<int>(c.key);
  }
}

TEST_F(WindowKeysOnLayout, LockKeysSetTheLeds) {
  KeyMapper mapper;
  Stroke(mapper, Usage::CapsLock, Usage::None);
  EXPECT_EQ(host.Leds(), 0x04);
  EXPECT_EQ(Stroke(mapper, Usage::KeyA, Usage::None), std::vector<KeyCode>{CodeOf(U'A')});
  Stroke(mapper, Usage::NumLock, Usage::None);
  Stroke(mapper, Usage::ScrollLock, Usage::None);
  EXPECT_EQ(host.Leds(), 0x07);
}

TEST_F(WindowKeysOnLayout, CharactersModeTypesEveryCharacterOfTheLayout) {
  KeyMapper mapper;
  int checked = 0;
  for (KeyCode code = 0; code < 256; ++code) {
    const std::uint8_t ch = CharTable[code];
    if (ch == ' ' && code != 0) continue;    // the spaces after the table's end
    if (code == 81 || code == 82) continue;  // "<" and ">": no key of the layout gives them
    EXPECT_EQ(Send(mapper.Character(cp437::kToUnicode[ch])), std::vector<KeyCode>{code}) << code;
    ++checked;
  }
  EXPECT_EQ(checked, 100);
  const LayoutState state = GetLayoutState();
  EXPECT_FALSE(state.shiftActive || state.leftShiftDown || state.altDown);
}

TEST_F(WindowKeysOnLayout, PauseEndsTheProgram) {
  KeyMapper mapper;
  try {
    Send(mapper.Physical(Usage::Pause, true, false).bytes);
    ADD_FAILURE() << "the program did not end";
  } catch (const pc::ProgramEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
}

}  // namespace
