// The window's keys through the program's own German layout on the headless machine:
// every key of a German keyboard, pressed where it sits, gives the character printed on
// it (plain, with Shift, with AltGr); the named keys their key codes; and in characters
// mode every character the layout has comes back as itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/GermanLayout.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/Cp437.h"
#include "platform/Headless.h"
#include "platform/window/KeyMapper.h"

namespace {

using pc::window::KeyMapper;

class WindowKeysOnLayout : public ::testing::Test {
 protected:
  WindowKeysOnLayout() {
    InstallKeyboard();
    InstallGermanLayout();
  }
  std::vector<KeyCode> Send(const pc::term::ScanBytes& bytes) {
    host.Type(std::vector<std::uint8_t>(bytes.bytes, bytes.bytes + bytes.count));
    std::vector<KeyCode> codes;
    while (PopEvent()) codes.push_back(CurrentKey.load());
    return codes;
  }
  std::vector<KeyCode> Stroke(KeyMapper& m, SDL_Scancode key, SDL_Scancode modifier) {
    std::vector<KeyCode> codes;
    const auto add = [&](std::vector<KeyCode> more) {
      codes.insert(codes.end(), more.begin(), more.end());
    };
    if (modifier != SDL_SCANCODE_UNKNOWN) add(Send(m.Physical(modifier, true, false).bytes));
    add(Send(m.Physical(key, true, false).bytes));
    add(Send(m.Physical(key, false, false).bytes));
    if (modifier != SDL_SCANCODE_UNKNOWN) add(Send(m.Physical(modifier, false, false).bytes));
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
    SDL_Scancode key;
    const char* legends;  // plain, Shift, AltGr (UTF-8, a space for none)
  };
  const Case cases[] = {
      {SDL_SCANCODE_1, "1! "},
      {SDL_SCANCODE_2, "2\"²"},
      {SDL_SCANCODE_3, "3§ⁿ"},
      {SDL_SCANCODE_4, "4$ "},
      {SDL_SCANCODE_5, "5% "},
      {SDL_SCANCODE_6, "6& "},
      {SDL_SCANCODE_7, "7/{"},
      {SDL_SCANCODE_8, "8(["},
      {SDL_SCANCODE_9, "9)]"},
      {SDL_SCANCODE_0, "0=}"},
      {SDL_SCANCODE_MINUS, "ß?\\"},
      {SDL_SCANCODE_Q, "qQ@"},
      {SDL_SCANCODE_W, "wW "},
      {SDL_SCANCODE_E, "eE "},
      {SDL_SCANCODE_R, "rR "},
      {SDL_SCANCODE_T, "tT "},
      {SDL_SCANCODE_Y, "zZ "},
      {SDL_SCANCODE_U, "uU "},
      {SDL_SCANCODE_I, "iI "},
      {SDL_SCANCODE_O, "oO "},
      {SDL_SCANCODE_P, "pP "},
      {SDL_SCANCODE_LEFTBRACKET, "üÜ "},
      {SDL_SCANCODE_RIGHTBRACKET, "+*~"},
      {SDL_SCANCODE_A, "aA "},
      {SDL_SCANCODE_S, "sS "},
      {SDL_SCANCODE_D, "dD "},
      {SDL_SCANCODE_F, "fF "},
      {SDL_SCANCODE_G, "gG "},
      {SDL_SCANCODE_H, "hH "},
      {SDL_SCANCODE_J, "jJ "},
      {SDL_SCANCODE_K, "kK "},
      {SDL_SCANCODE_L, "lL "},
      {SDL_SCANCODE_SEMICOLON, "öÖ "},
      {SDL_SCANCODE_APOSTROPHE, "äÄ "},
      {SDL_SCANCODE_NONUSHASH, "#' "},
      {SDL_SCANCODE_BACKSLASH, "#' "},
      {SDL_SCANCODE_Z, "yY "},
      {SDL_SCANCODE_X, "xX "},
      {SDL_SCANCODE_C, "cC "},
      {SDL_SCANCODE_V, "vV "},
      {SDL_SCANCODE_B, "bB "},
      {SDL_SCANCODE_N, "nN "},
      {SDL_SCANCODE_M, "mM "},
      {SDL_SCANCODE_COMMA, ",; "},
      {SDL_SCANCODE_PERIOD, ".: "},
      {SDL_SCANCODE_SLASH, "-_ "},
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
    ASSERT_EQ(legends.size(), 3u) << c.key;
    const SDL_Scancode modifiers[3] = {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_LSHIFT,
                                       SDL_SCANCODE_RALT};
    for (int m = 0; m < 3; ++m) {
      if (legends[static_cast<std::size_t>(m)] == U' ') continue;
      KeyMapper mapper;
      EXPECT_EQ(Stroke(mapper, c.key, modifiers[m]),
                std::vector<KeyCode>{CodeOf(legends[static_cast<std::size_t>(m)])})
          << "scancode " << c.key << " level " << m;
    }
  }
  KeyMapper mapper;
  EXPECT_EQ(Stroke(mapper, SDL_SCANCODE_SPACE, SDL_SCANCODE_UNKNOWN), std::vector<KeyCode>{0});
}

TEST_F(WindowKeysOnLayout, NamedKeysGiveTheirKeyCodes) {
  struct Case {
    SDL_Scancode key;
    std::vector<KeyCode> codes;
  };
  const Case cases[] = {
      // The keypad's cursor keys lack the E0h prefix: the layout gives nothing for them.
      // (First: a Delete's release leaves its prefix pending for the next key.)
      {SDL_SCANCODE_KP_8, {}},
      {SDL_SCANCODE_KP_2, {}},
      {SDL_SCANCODE_ESCAPE, {KeyEscape}},
      {SDL_SCANCODE_RETURN, {KeyReturn}},
      {SDL_SCANCODE_KP_ENTER, {KeyReturn}},
      {SDL_SCANCODE_BACKSPACE, {KeyBackspace}},
      {SDL_SCANCODE_UP, {KeyUp}},
      {SDL_SCANCODE_DOWN, {KeyDown}},
      {SDL_SCANCODE_LEFT, {KeyLeft}},
      {SDL_SCANCODE_RIGHT, {KeyRight}},
      {SDL_SCANCODE_PAGEUP, {KeyPageUp}},
      {SDL_SCANCODE_PAGEDOWN, {KeyPageDown}},
      {SDL_SCANCODE_HOME, {KeyHome}},
      {SDL_SCANCODE_END, {KeyEnd}},
      {SDL_SCANCODE_INSERT, {KeyInsert}},
      {SDL_SCANCODE_DELETE, {KeyDelete}},
      {SDL_SCANCODE_F1, {}},
      {SDL_SCANCODE_LCTRL, {}},
  };
  for (const Case& c : cases) {
    KeyMapper mapper;
    EXPECT_EQ(Stroke(mapper, c.key, SDL_SCANCODE_UNKNOWN), c.codes) << c.key;
  }
}

TEST_F(WindowKeysOnLayout, LockKeysSetTheLeds) {
  KeyMapper mapper;
  Stroke(mapper, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(host.Leds(), 0x04);
  EXPECT_EQ(Stroke(mapper, SDL_SCANCODE_A, SDL_SCANCODE_UNKNOWN),
            std::vector<KeyCode>{CodeOf(U'A')});
  Stroke(mapper, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_UNKNOWN);
  Stroke(mapper, SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_UNKNOWN);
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
    Send(mapper.Physical(SDL_SCANCODE_PAUSE, true, false).bytes);
    ADD_FAILURE() << "the program did not end";
  } catch (const pc::ProgramEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
}

}  // namespace
