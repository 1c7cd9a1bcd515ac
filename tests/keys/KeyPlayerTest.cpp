/*
 * Checks the scan bytes that a KeyPlayer returns for single input events, with the keyboard
 * protocol on and off. Events are built by Key, Text and Report, and RunCases plays each on a
 * player of its own and compares the bytes with the table. With the protocol on, an ordinary
 * reported key gives only its make or its break code, since press and release arrive as separate
 * events. With it off, one event gives a whole stroke with its modifiers around it. Text is typed
 * as a stroke on the German layout in both modes. No layout or host runs here, so what the program
 * makes of the bytes is not covered.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hosts/keys/KeyPlayer.h"
#include "tests/keys/EventBuilders.h"

namespace pc::keys {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Taken from the shared constant, so the tables check when Pause is played and not which bytes it
// consists of. It is a namespace-scope object, ready before any test body runs.
const Bytes kPause(std::begin(kPauseSequence), std::end(kPauseSequence));

// The parameter order differs from Key's: the action comes second and the modifiers last. A case
// that sets modifiers must therefore pass the base key too, with 0 for none.
InputEvent Report(std::uint32_t k, KeyAction a = KeyAction::Press, std::uint32_t base = 0,
                  std::uint8_t m = 0) {
  InputEvent e = Key(k, m, a, true);
  // The base key names the place of the key on the PC layout, which may differ from the character:
  // German z is reported with base y.
  e.baseKey = base;
  return e;
}

// Copies just the count bytes that were filled, so an event that plays nothing compares equal to
// an empty list.
Bytes Play(KeyPlayer& player, const InputEvent& e) {
  const ScanBytes s = player.Play(e);
  return Bytes(s.bytes, s.bytes + s.count);
}

struct Case {
  const char* name;
  InputEvent event;
  Bytes expected;
};

// Each case on a fresh player: a Caps Lock case must not shift the text cases after it.
void RunCases(bool protocol, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    KeyPlayer player;
    // The mode has to be set before the event is played, because the same report gives different
    // bytes in each: Up is E0h 48h with the protocol and E0h 48h E0h C8h without it.
    player.SetKeyboardProtocol(protocol);
    EXPECT_EQ(Play(player, c.event), c.expected) << c.name;
  }
}

// A base key, when present, decides the position: z with base y gives Y's 15h. Without one the
// player falls back to the German place of the character, so o umlaut gives 27h either way.
// Modifiers in a report add no bytes, because Shift or Alt sends a report of its own; Shift with a
// is still just 1Eh. Ctrl with c is the exception and plays Pause.
TEST(KeyPlayer, ProtocolKeysAreTheirPhysicalMakeAndBreakCodes) {
  using A = KeyAction;
  // A release is the make code with 80h added to its last byte: a goes from 1Eh to 9Eh, Up from
  // E0h 48h to E0h C8h. The function keys are not one run of codes, so the table crosses the gap:
  // F10 is 44h, but F11 is 57h. The last two cases are not reports, and they must be played as
  // strokes even in this mode.
  RunCases(
      true,
      {
          {"a press", Report('a'), {0x1E}},
          {"a repeat", Report('a', A::Repeat), {0x1E}},
          {"a release", Report('a', A::Release), {0x9E}},
          {"German z sits where the PC layout has y", Report('z', A::Press, 'y'), {0x15}},
          {"German y sits where the PC layout has z", Report('y', A::Release, 'z'), {0xAC}},
          {"o umlaut by its base key", Report(0xF6, A::Press, ';'), {0x27}},
          {"o umlaut without base key", Report(0xF6), {0x27}},
          {"sharp s without base key", Report(0xDF, A::Release), {0x8C}},
          {"plus key by its base key", Report('+', A::Press, ']'), {0x1B}},
          {"shifted report still names the key", Report('a', A::Press, 0, mods::kShift), {0x1E}},
          {"Escape", Report(key::kEscape), {0x01}},
          {"Enter release", Report(key::kEnter, A::Release), {0x9C}},
          {"Backspace", Report(key::kBackspace), {0x0E}},
          {"Tab", Report(key::kTab), {0x0F}},
          {"Space", Report(' '), {0x39}},
          {"left Shift", Report(key::kLeftShift), {0x2A}},
          {"left Shift up", Report(key::kLeftShift, A::Release), {0xAA}},
          {"right Shift up", Report(key::kRightShift, A::Release), {0xB6}},
          {"left Ctrl", Report(key::kLeftControl), {0x1D}},
          {"right Ctrl up", Report(key::kRightControl, A::Release), {0xE0, 0x9D}},
          {"left Alt", Report(key::kLeftAlt), {0x38}},
          {"right Alt", Report(key::kRightAlt), {0xE0, 0x38}},
          {"AltGr as level 3 shift", Report(key::kIsoLevel3Shift, A::Release), {0xE0, 0xB8}},
          {"Caps Lock", Report(key::kCapsLock), {0x3A}},
          {"Caps Lock up", Report(key::kCapsLock, A::Release), {0xBA}},
          {"Num Lock", Report(key::kNumLock), {0x45}},
          {"Scroll Lock up", Report(key::kScrollLock, A::Release), {0xC6}},
          {"Up", Report(key::kUp), {0xE0, 0x48}},
          {"Up release", Report(key::kUp, A::Release), {0xE0, 0xC8}},
          {"Home", Report(key::kHome), {0xE0, 0x47}},
          {"End", Report(key::kEnd), {0xE0, 0x4F}},
          {"Page Down up", Report(key::kPageDown, A::Release), {0xE0, 0xD1}},
          {"Insert", Report(key::kInsert), {0xE0, 0x52}},
          {"Delete", Report(key::kDelete), {0xE0, 0x53}},
          {"keypad Enter", Report(key::kKeypadEnter), {0xE0, 0x1C}},
          {"keypad slash", Report(key::kKeypadDivide), {0xE0, 0x35}},
          {"keypad 8", Report(key::kKeypad0 + 8), {0x48}},
          {"keypad Up (Num Lock off)", Report(key::kKeypadUp), {0x48}},
          {"keypad star", Report(key::kKeypadMultiply), {0x37}},
          {"keypad plus", Report(key::kKeypadAdd), {0x4E}},
          {"F1", Report(key::kF1), {0x3B}},
          {"F10", Report(key::kF1 + 9), {0x44}},
          {"F11", Report(key::kF1 + 10), {0x57}},
          {"F12 up", Report(key::kF12, A::Release), {0xD8}},
          {"Print Screen", Report(key::kPrintScreen), {0xE0, 0x2A, 0xE0, 0x37}},
          {"Print Screen up", Report(key::kPrintScreen, A::Release), {0xE0, 0xB7, 0xE0, 0xAA}},
          {"Pause press", Report(key::kPause), kPause},
          {"Pause release has no code", Report(key::kPause, A::Release), {}},
          {"Ctrl+c plays Pause", Report('c', A::Press, 0, mods::kCtrl), kPause},
          {"Ctrl+c release plays nothing", Report('c', A::Release, 0, mods::kCtrl), {}},
          {"an unknown key gives nothing", Report(0x20AC), {}},
          {"text in protocol mode is typed", Text('@'), {0x38, 0x10, 0x90, 0xB8}},
          {"a control byte in protocol mode is still Ctrl+C", Key('c', mods::kCtrl), kPause},
      });
}

// Each character becomes a complete stroke, with Shift or Alt pressed before the key and let go
// after it. Capital A is 2Ah 1Eh 9Eh AAh, and the at sign is Alt around Q, 38h 10h 90h B8h. A
// character that the layout cannot produce must give nothing at all, not even a lone modifier.
TEST(KeyPlayer, LegacyCharactersAreTypedOnTheGermanLayout) {
  // Superscript three is played as Alt with the 3 key, although the program's layout has another
  // character in that place. An Alt prefix on q gives the same bytes as the at sign, since both
  // are Alt with that key.
  RunCases(
      false,
      {
          {"a", Text('a'), {0x1E, 0x9E}},
          {"capital A needs Shift", Text('A'), {0x2A, 0x1E, 0x9E, 0xAA}},
          {"z is where the German board has it", Text('z'), {0x15, 0x95}},
          {"y likewise", Text('y'), {0x2C, 0xAC}},
          {"a umlaut", Text(0xE4), {0x28, 0xA8}},
          {"capital O umlaut", Text(0xD6), {0x2A, 0x27, 0xA7, 0xAA}},
          {"sharp s", Text(0xDF), {0x0C, 0x8C}},
          {"question mark", Text('?'), {0x2A, 0x0C, 0x8C, 0xAA}},
          {"at sign needs Alt", Text('@'), {0x38, 0x10, 0x90, 0xB8}},
          {"backslash", Text('\\'), {0x38, 0x0C, 0x8C, 0xB8}},
          {"braces and brackets", Text('{'), {0x38, 0x08, 0x88, 0xB8}},
          {"tilde", Text('~'), {0x38, 0x1B, 0x9B, 0xB8}},
          {"superscript two", Text(0xB2), {0x38, 0x03, 0x83, 0xB8}},
          {"superscript three types the key's character", Text(0xB3), {0x38, 0x04, 0x84, 0xB8}},
          {"section sign", Text(0xA7), {0x2A, 0x04, 0x84, 0xAA}},
          {"apostrophe", Text('\''), {0x2A, 0x2B, 0xAB, 0xAA}},
          {"space", Text(' '), {0x39, 0xB9}},
          {"Alt from an ESC prefix", Text('q', mods::kAlt), {0x38, 0x10, 0x90, 0xB8}},
          {"less-than: the layout has no code for it", Text('<'), {}},
          {"bar", Text('|'), {}},
          {"caret", Text('^'), {}},
          {"euro sign", Text(0x20AC), {}},
          {"a character outside code page 437", Text(0x4E00), {}},
      });
}

// Without reports no release will follow, so each event has to carry its own break codes or the
// key would stay down for the PC.
TEST(KeyPlayer, LegacyKeysAreWholeStrokes) {
  // Modifiers nest: Ctrl goes down, then Alt, and they come up in the reverse order, as the
  // trailing B8h 9Dh of Ctrl+Alt+Delete shows. Ctrl with a letter uses the German position, so
  // Ctrl+Z holds 15h and not 2Ch. Ctrl+C is replaced by Pause entirely, with no Ctrl bytes around
  // it.
  RunCases(
      false,
      {
          {"Up", Key(key::kUp), {0xE0, 0x48, 0xE0, 0xC8}},
          {"Shift+Up", Key(key::kUp, mods::kShift), {0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xAA}},
          {"Ctrl+Alt+Delete",
           Key(key::kDelete, mods::kCtrl | mods::kAlt),
           {0x1D, 0x38, 0xE0, 0x53, 0xE0, 0xD3, 0xB8, 0x9D}},
          {"Page Up", Key(key::kPageUp), {0xE0, 0x49, 0xE0, 0xC9}},
          {"Home", Key(key::kHome), {0xE0, 0x47, 0xE0, 0xC7}},
          {"End", Key(key::kEnd), {0xE0, 0x4F, 0xE0, 0xCF}},
          {"Insert", Key(key::kInsert), {0xE0, 0x52, 0xE0, 0xD2}},
          {"Escape", Key(key::kEscape), {0x01, 0x81}},
          {"Enter", Key(key::kEnter), {0x1C, 0x9C}},
          {"Backspace", Key(key::kBackspace), {0x0E, 0x8E}},
          {"Tab", Key(key::kTab), {0x0F, 0x8F}},
          {"F5", Key(key::kF1 + 4), {0x3F, 0xBF}},
          {"F12", Key(key::kF12), {0x58, 0xD8}},
          {"Ctrl+C plays Pause", Key('c', mods::kCtrl), kPause},
          {"Ctrl+A is Ctrl with the A key", Key('a', mods::kCtrl), {0x1D, 0x1E, 0x9E, 0x9D}},
          {"Ctrl+Z is Ctrl with the German Z key", Key('z', mods::kCtrl), {0x1D, 0x15, 0x95, 0x9D}},
          {"Pause key", Key(key::kPause), kPause},
          {"a release without the protocol",
           [] {
             // The press has already played its break code in this mode, so a release event must
             // add nothing.
             InputEvent e = Key('a');
             e.action = KeyAction::Release;
             return e;
           }(),
           {}},
          {"a report while the protocol is off is a stroke",
           Report(key::kUp),
           {0xE0, 0x48, 0xE0, 0xC8}},
          {"a text key's report (xterm's other-keys form) is typed", Report('q'), {0x10, 0x90}},
      });
}

// A terminal may still send such a report while the protocol is off. Playing it would be harmful
// for the lock keys, whose state would toggle, and for the modifiers, which are otherwise played
// only around a key. Up and q above show that a report as such is not refused: what counts is
// whether the key can be named without the protocol.
TEST(KeyPlayer, ReportsOfKeysOnlyTheProtocolNamesAreIgnoredWithoutIt) {
  RunCases(false, {
                      {"Caps Lock", Report(key::kCapsLock), {}},
                      {"Num Lock", Report(key::kNumLock), {}},
                      {"Scroll Lock", Report(key::kScrollLock), {}},
                      {"Print Screen", Report(key::kPrintScreen), {}},
                      {"Pause", Report(key::kPause), {}},
                      {"left Shift", Report(key::kLeftShift), {}},
                      {"right Alt", Report(key::kRightAlt), {}},
                      {"keypad 5", Report(key::kKeypad0 + 5), {}},
                      {"keypad Enter", Report(key::kKeypadEnter), {}},
                  });
}

TEST(KeyPlayer, NonKeyEventsGiveNothing) {
  KeyPlayer player;
  for (InputKind kind : {InputKind::Mouse, InputKind::KeyboardFlags, InputKind::DeviceAttributes,
                         InputKind::FocusIn}) {
    InputEvent e;
    e.kind = kind;
    // A key that would be playable is filled in on purpose, so the result is empty only if the
    // player goes by the kind of the event and not by its key.
    e.key = 'a';
    EXPECT_EQ(player.Play(e).count, 0) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace pc::keys
