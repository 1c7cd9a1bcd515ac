// The key player against the program's own German layout: every character the layout
// can produce, typed on a terminal without the keyboard protocol, arrives as that code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "hosts/keys/KeyPlayer.h"
#include "hosts/terminal/InputDecoder.h"
#include "input/GermanLayout.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/Cp437.h"

namespace {

using pc::keys::InputEvent;
using pc::keys::InputKind;
using pc::keys::KeyAction;

std::vector<KeyCode> Typed(pc::HeadlessHost& host, const pc::keys::ScanBytes& bytes) {
  host.Type(std::vector<std::uint8_t>(bytes.bytes, bytes.bytes + bytes.count));
  std::vector<KeyCode> codes;
  while (PopEvent()) codes.push_back(CurrentKey.load());
  return codes;
}

class KeyPlayerOnLayout : public ::testing::Test {
 protected:
  KeyPlayerOnLayout() {
    InstallKeyboard();
    InstallGermanLayout();
  }
  pc::HeadlessHost host;
};

TEST_F(KeyPlayerOnLayout, EveryCharacterCodeComesBackAsItself) {
  pc::keys::KeyPlayer player;
  int checked = 0;
  for (KeyCode code = 0; code < 256; ++code) {
    const std::uint8_t ch = CharTable[code];
    if (ch == ' ' && code != 0) continue;    // the spaces after the table's end
    if (code == 81 || code == 82) continue;  // "<" and ">": no key of the layout gives them
    InputEvent e;
    e.kind = InputKind::Text;
    e.key = cp437::kToUnicode[ch];
    const pc::keys::ScanBytes bytes = player.Play(e);
    EXPECT_EQ(Typed(host, bytes), std::vector<KeyCode>{code})
        << "code " << code << " (U+" << std::hex << static_cast<unsigned>(e.key) << ")";
    ++checked;
  }
  EXPECT_EQ(checked, 100);
  // The layout's state is back where it started: no Shift or Alt left held.
  const LayoutState state = GetLayoutState();
  EXPECT_FALSE(state.shiftActive || state.leftShiftDown || state.altDown);
}

TEST_F(KeyPlayerOnLayout, NamedKeysArriveAsTheirKeyCodes) {
  pc::keys::KeyPlayer player;
  struct Case {
    std::uint32_t key;
    KeyCode expected;
  };
  const Case cases[] = {
      {pc::keys::key::kEscape, KeyEscape},
      {pc::keys::key::kEnter, KeyReturn},
      {pc::keys::key::kBackspace, KeyBackspace},
      {pc::keys::key::kUp, KeyUp},
      {pc::keys::key::kDown, KeyDown},
      {pc::keys::key::kLeft, KeyLeft},
      {pc::keys::key::kRight, KeyRight},
      {pc::keys::key::kPageUp, KeyPageUp},
      {pc::keys::key::kPageDown, KeyPageDown},
      {pc::keys::key::kInsert, KeyInsert},
      {pc::keys::key::kDelete, KeyDelete},
      {pc::keys::key::kHome, KeyHome},
      {pc::keys::key::kEnd, KeyEnd},
  };
  for (const Case& c : cases) {
    InputEvent e;
    e.kind = InputKind::Key;
    e.key = c.key;
    EXPECT_EQ(Typed(host, player.Play(e)), std::vector<KeyCode>{c.expected}) << c.key;
  }
}

// The codes the layout gives for terminal bytes, decoded and played with or without the
// keyboard protocol.
std::vector<KeyCode> TypedBytes(pc::HeadlessHost& host, pc::keys::KeyPlayer& player, bool protocol,
                                const std::string& bytes) {
  pc::term::InputDecoder decoder;
  decoder.SetKeyboardProtocol(protocol);
  player.SetKeyboardProtocol(protocol);
  std::vector<InputEvent> events;
  decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0, events);
  std::vector<KeyCode> codes;
  for (const InputEvent& e : events) {
    for (KeyCode c : Typed(host, player.Play(e))) codes.push_back(c);
  }
  return codes;
}

std::vector<KeyCode> CodesOf(const std::string& text) {
  std::vector<KeyCode> codes;
  for (char ch : text) {
    KeyCode code = 0;
    while (code < 256 && CharTable[code] != static_cast<std::uint8_t>(ch)) ++code;
    codes.push_back(code);
  }
  return codes;
}

TEST_F(KeyPlayerOnLayout, ProtocolCapsLockReportWithoutTheProtocolIsIgnored) {
  pc::keys::KeyPlayer player;
  EXPECT_EQ(TypedBytes(host, player, false, "\x1b[57358u5\x1b[57358;1:3u6"), CodesOf("56"));
  EXPECT_FALSE(GetLayoutState().capsLockOn);
}

TEST_F(KeyPlayerOnLayout, TextKeepsItsCaseWhileTheProgramsCapsLockIsOn) {
  pc::keys::KeyPlayer player;
  // Caps Lock down, held (a repeat toggles nothing more), up: on. Then pasted text.
  EXPECT_TRUE(
      TypedBytes(host, player, true, "\x1b[57358u\x1b[57358;65:2u\x1b[57358;65:3u").empty());
  ASSERT_TRUE(GetLayoutState().capsLockOn);
  EXPECT_EQ(TypedBytes(host, player, true, "abc!AB@{\xc3\xa4\xc3\x9c?"),
            (std::vector<KeyCode>{2, 4, 6, 71, 1, 3, 84, 94, 54, 57, 70}));
  // A key the user presses still follows the program's Caps Lock.
  EXPECT_EQ(TypedBytes(host, player, true, "\x1b[97;65u\x1b[97;65:3u"), CodesOf("A"));
  // Caps Lock again: off, and the text is typed plainly once more.
  EXPECT_TRUE(TypedBytes(host, player, true, "\x1b[57358;65u\x1b[57358;1:3u").empty());
  ASSERT_FALSE(GetLayoutState().capsLockOn);
  EXPECT_EQ(TypedBytes(host, player, true, "aB!"), CodesOf("aB!"));
  const LayoutState state = GetLayoutState();
  EXPECT_FALSE(state.shiftActive || state.leftShiftDown || state.altDown);
}

// The wheel scrolls with the program's own keys: three cursor strokes a notch, the
// same with or without the protocol, with modifiers held or not.
TEST_F(KeyPlayerOnLayout, AWheelNotchIsThreeCursorKeys) {
  const std::vector<KeyCode> expected = {KeyUp, KeyUp, KeyUp, KeyDown, KeyDown, KeyDown};
  for (bool protocol : {false, true}) {
    pc::keys::KeyPlayer player;
    EXPECT_EQ(TypedBytes(host, player, protocol, "\x1b[<64;5;5M\x1b[<65;5;5M"), expected)
        << protocol;
    EXPECT_EQ(TypedBytes(host, player, protocol, "\x1b[<80;5;5M\x1b[<69;5;5M"), expected)
        << protocol << ", with Ctrl and Shift";
  }
  const LayoutState state = GetLayoutState();
  EXPECT_FALSE(state.shiftActive || state.leftShiftDown || state.altDown);
}

TEST_F(KeyPlayerOnLayout, CtrlCEndsTheProgram) {
  pc::keys::KeyPlayer player;
  InputEvent e;
  e.kind = InputKind::Key;
  e.key = 'c';
  e.modifiers = pc::keys::mods::kCtrl;
  try {
    Typed(host, player.Play(e));
    ADD_FAILURE() << "the program did not end";
  } catch (const pc::ProgramEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
}

}  // namespace
