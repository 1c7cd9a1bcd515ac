/*
 * Feeds byte strings, as a terminal would send them, to InputDecoder and compares the events that
 * come out with lists built by hand. The table tests run through RunCases, which takes a new
 * decoder for each case, so half a sequence from one case cannot leak into the next. The tests
 * about time and split input keep one decoder across calls and pass the clock in as a number of
 * milliseconds, so they need no sleeping: Feed takes bytes with their arrival time,
 * MillisecondsUntilTimeout gives the wait left for a fragment, and Poll settles it. The final
 * group folds decoded mouse events through MouseButtonsAfter into a mask of held buttons.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "hosts/terminal/InputDecoder.h"
#include "tests/keys/EventBuilders.h"

namespace pc::term {
namespace {

using keys::Key;
using keys::Text;

// What a call leaves unfinished stays in the decoder passed in, so a later call with the same
// decoder can complete the sequence or find it timed out. The length is passed explicitly, so a
// NUL byte inside the string is fed like any other.
std::vector<InputEvent> Decode(const std::string& bytes, InputDecoder& decoder,
                               std::int64_t now = 0) {
  std::vector<InputEvent> out;
  decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), now, out);
  return out;
}

// The decoder is gone on return and nothing polls it, so a fragment at the end of the bytes gives
// no event here. Cases about fragments need the overload above.
std::vector<InputEvent> Decode(const std::string& bytes) {
  InputDecoder decoder;
  return Decode(bytes, decoder);
}

// The true handed to Key marks the event as a key report, which sets it apart from the same key in
// a plain legacy sequence. An alternate code missing from the sequence is expected as 0: 122::121
// has no shifted key, so shifted is 0 and base is 'y'.
InputEvent Report(std::uint32_t k, std::uint32_t shifted, std::uint32_t base, std::uint8_t m,
                  KeyAction a) {
  InputEvent e = Key(k, m, a, true);
  e.shiftedKey = shifted;
  e.baseKey = base;
  return e;
}

// Column and row count from 0 here, while the terminal's report counts from 1: the bytes 80;25 are
// expected as 79, 24.
InputEvent Mouse(MouseAction a, std::uint8_t button, std::uint16_t column, std::uint16_t row,
                 std::uint8_t m = 0) {
  InputEvent e;
  e.kind = InputKind::Mouse;
  e.mouseAction = a;
  e.button = button;
  e.column = column;
  e.row = row;
  e.modifiers = m;
  return e;
}

// Makes a failed comparison readable. Codes and enums are printed as decimal numbers, so the
// letter a shows as key 97, and an empty list gives an empty string.
std::string Describe(const std::vector<InputEvent>& events) {
  std::string s;
  for (const InputEvent& e : events) {
    s += "{kind " + std::to_string(static_cast<int>(e.kind)) + " key " + std::to_string(e.key) +
         " shifted " + std::to_string(e.shiftedKey) + " base " + std::to_string(e.baseKey) +
         " mods " + std::to_string(e.modifiers) + " action " +
         std::to_string(static_cast<int>(e.action)) + " report " +
         std::to_string(e.protocolReport) + " mouse " +
         std::to_string(static_cast<int>(e.mouseAction)) + "/" + std::to_string(e.button) + " @" +
         std::to_string(e.column) + "," + std::to_string(e.row) + " value " +
         std::to_string(e.value) + "} ";
  }
  return s;
}

// The reply's parameters are not kept, so the answers with 1, 11 and 12 of them all expect this
// same event.
InputEvent DeviceAttributes() {
  InputEvent e;
  e.kind = InputKind::DeviceAttributes;
  return e;
}

// A notch carries neither position nor modifiers: 64;5;5 and 68;5;5 (the same notch with Shift)
// both expect Wheel(true).
InputEvent Wheel(bool up) {
  InputEvent e;
  e.kind = up ? InputKind::WheelUp : InputKind::WheelDown;
  return e;
}

struct Case {
  const char* name;
  // A literal that starts with a NUL would convert to an empty string, because the conversion
  // stops there. The Ctrl+Space case therefore builds its byte with a count.
  std::string bytes;
  std::vector<InputEvent> expected;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::vector<InputEvent> got = Decode(c.bytes);
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
    // which row it was.
    EXPECT_EQ(got, c.expected) << c.name << ": got " << Describe(got) << "\n wanted "
                               << Describe(c.expected);
  }
}

// Control bytes 1 to 26 become the letter with Ctrl (0x03 is c, 0x1A is z), except those with a
// key of their own: 0x08 is Backspace, 0x09 Tab, 0x0A and 0x0D Enter. UTF-8 bytes must join into
// one code point: C3 A4 gives 3 * 64 + 0x24 = 0xE4. An Escape before a character means Alt, but a
// second Escape opens a new sequence, so the first is given out as a key by itself.
TEST(InputDecoder, TextAndControlBytes) {
  RunCases({
      {"plain letters", "aZ", {Text('a'), Text('Z')}},
      {"two-byte UTF-8", "\xc3\xa4\xc3\x9f", {Text(0xE4), Text(0xDF)}},
      {"three-byte UTF-8", "\xe2\x82\xac", {Text(0x20AC)}},
      {"four-byte UTF-8", "\xf0\x9f\x98\x80", {Text(0x1F600)}},
      {"Enter as CR and LF", "\r\n", {Key(key::kEnter), Key(key::kEnter)}},
      {"Tab", "\t", {Key(key::kTab)}},
      {"Backspace as DEL and BS", "\x7f\x08", {Key(key::kBackspace), Key(key::kBackspace)}},
      {"Ctrl+C", "\x03", {Key('c', mods::kCtrl)}},
      {"Ctrl+A and Ctrl+Z", "\x01\x1a", {Key('a', mods::kCtrl), Key('z', mods::kCtrl)}},
      {"Ctrl+Space", std::string(1, '\0'), {Key(' ', mods::kCtrl)}},
      {"Alt+letter", "\x1bq", {Text('q', mods::kAlt)}},
      {"Alt+UTF-8", "\x1b\xc3\xb6", {Text(0xF6, mods::kAlt)}},
      {"Alt+Backspace", "\x1b\x7f", {Key(key::kBackspace, mods::kAlt)}},
      {"Escape Escape: the first stands alone", "\x1b\x1b[A", {Key(key::kEscape), Key(key::kUp)}},
  });
}

// The modifier field is one more than a bit mask of Shift 1, Alt 2 and Ctrl 4: in 3;7~ the 7 less
// 1 is 6, Ctrl and Alt. Function key codes run on from kF1, so kF1 + 4 is F5, but the tilde
// numbers have gaps (15, then 17; 21, then 23), so one fixed offset cannot map them.
TEST(InputDecoder, CursorAndFunctionKeys) {
  RunCases({
      {"arrows",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {Key(key::kUp), Key(key::kDown), Key(key::kRight), Key(key::kLeft)}},
      {"SS3 arrows", "\x1bOA\x1bOD", {Key(key::kUp), Key(key::kLeft)}},
      {"Home/End in CSI and SS3 forms",
       "\x1b[H\x1b[F\x1bOH\x1bOF",
       {Key(key::kHome), Key(key::kEnd), Key(key::kHome), Key(key::kEnd)}},
      {"Home/End as tilde keys",
       "\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {Key(key::kHome), Key(key::kEnd), Key(key::kHome), Key(key::kEnd)}},
      {"Insert Delete PageUp PageDown",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {Key(key::kInsert), Key(key::kDelete), Key(key::kPageUp), Key(key::kPageDown)}},
      {"F1-F4 in SS3 form",
       "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {Key(key::kF1), Key(key::kF1 + 1), Key(key::kF1 + 2), Key(key::kF1 + 3)}},
      {"F5-F12 as tilde keys",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {Key(key::kF1 + 4), Key(key::kF1 + 5), Key(key::kF1 + 6), Key(key::kF1 + 7),
        Key(key::kF1 + 8), Key(key::kF1 + 9), Key(key::kF1 + 10), Key(key::kF12)}},
      {"console F1 and F5", "\x1b[[A\x1b[[E", {Key(key::kF1), Key(key::kF1 + 4)}},
      {"Shift+Up", "\x1b[1;2A", {Key(key::kUp, mods::kShift)}},
      {"Ctrl+Alt+Delete", "\x1b[3;7~", {Key(key::kDelete, mods::kCtrl | mods::kAlt)}},
      {"Ctrl+F1", "\x1b[1;5P", {Key(key::kF1, mods::kCtrl)}},
      {"Shift+F3 in SS3 form with modifier", "\x1bO2R", {Key(key::kF1 + 2, mods::kShift)}},
      {"Shift+Tab", "\x1b[Z", {Key(key::kTab, mods::kShift)}},
      {"keypad Enter in SS3 form", "\x1bOM", {Key(key::kKeypadEnter)}},
  });
}

// Fields are key:shifted:base;modifiers:action, and text after a further semicolon is ignored. In
// 246:214:59;2:2u the modifier 2 less 1 is Shift, and action 2 is a repeat; 1 is a press, 3 a
// release, and a missing action is a press. Lock keys use higher bits: 65 less 1 is 64, Caps Lock.
// An action field also makes a report of the older arrow and tilde forms. These decoders are never
// switched to the protocol, so such reports must be understood without it.
TEST(InputDecoder, KeyboardProtocolReports) {
  RunCases({
      {"plain key press", "\x1b[97u", {Report('a', 0, 0, 0, KeyAction::Press)}},
      {"shifted key with alternates",
       "\x1b[97:65;2u",
       {Report('a', 'A', 0, mods::kShift, KeyAction::Press)}},
      {"base layout key without shifted key",
       "\x1b[122::121;1:3u",
       {Report('z', 0, 'y', 0, KeyAction::Release)}},
      {"all three codes and repeat",
       "\x1b[246:214:59;2:2u",
       {Report(0xF6, 0xD6, ';', mods::kShift, KeyAction::Repeat)}},
      {"text field is ignored", "\x1b[97;1;97u", {Report('a', 0, 0, 0, KeyAction::Press)}},
      {"Ctrl+c", "\x1b[99;5u", {Report('c', 0, 0, mods::kCtrl, KeyAction::Press)}},
      {"left Shift release",
       "\x1b[57441;2:3u",
       {Report(key::kLeftShift, 0, 0, mods::kShift, KeyAction::Release)}},
      {"Caps Lock with lock bit",
       "\x1b[57358;65u",
       {Report(key::kCapsLock, 0, 0, mods::kCapsLock, KeyAction::Press)}},
      {"Pause", "\x1b[57362u", {Report(key::kPause, 0, 0, 0, KeyAction::Press)}},
      {"Escape and Enter as reports",
       "\x1b[27u\x1b[13;1:3u",
       {Report(key::kEscape, 0, 0, 0, KeyAction::Press),
        Report(key::kEnter, 0, 0, 0, KeyAction::Release)}},
      {"arrow release in the legacy form",
       "\x1b[1;1:3A",
       {Key(key::kUp, 0, KeyAction::Release, true)}},
      {"F5 repeat with Ctrl",
       "\x1b[15;5:2~",
       {Key(key::kF1 + 4, mods::kCtrl, KeyAction::Repeat, true)}},
      {"flags reply", "\x1b[?15u", {[] {
         // The question mark makes this the terminal's answer, with its number kept in value.
         // Without it, 15u would be read as a key code.
         InputEvent e;
         e.kind = InputKind::KeyboardFlags;
         e.value = 15;
         return e;
       }()}},
      {"device attributes reply", "\x1b[?62;22;52c", {DeviceAttributes()}},
      // However many parameters: a start and an end wait for this answer.
      {"xterm's device attributes, 12 parameters",
       "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
       {DeviceAttributes()}},
      {"mlterm's, 11", "\x1b[?63;1;2;3;4;6;7;15;18;22;29c", {DeviceAttributes()}},
      {"pterm's, 1", "\x1b[?6c", {DeviceAttributes()}},
      {"longer than a sequence is kept, then the next key",
       "\x1b[?" + std::string(100, '1') + ";" + std::string(100, '2') + "c\x1b[A",
       {DeviceAttributes(), Key(key::kUp)}},
      {"focus",
       "\x1b[I\x1b[O",
       {[] {
          // The two focus sequences differ only in their final letter. The O in the second follows
          // a bracket, so it must not be taken for the Escape O that opens an SS3 key.
          InputEvent e;
          e.kind = InputKind::FocusIn;
          return e;
        }(),
        [] {
          InputEvent e;
          e.kind = InputKind::FocusOut;
          return e;
        }()}},
  });
}

TEST(InputDecoder, ProtocolSwitchMarksBareKeysAsPhysical) {
  InputDecoder decoder;
  // The arrow below is the same three bytes as in CursorAndFunctionKeys, where no report mark is
  // expected; this call alone makes the difference. It stays in force for the second Decode too.
  decoder.SetKeyboardProtocol(true);
  EXPECT_EQ(Decode("\x1b[A", decoder),
            std::vector<InputEvent>{Key(key::kUp, 0, KeyAction::Press, true)});
  // Text and control bytes still are characters, not key reports.
  EXPECT_EQ(Decode("a\x03", decoder), (std::vector<InputEvent>{Text('a'), Key('c', mods::kCtrl)}));
}

// The first number is a sum: the low two bits are the button (3 for none), 4 Shift, 8 Alt, 16
// Ctrl, 32 motion, 64 wheel. So 20 is the left button with Shift and Ctrl, and 93 is 64 + 16 + 8 +
// 4 + 1, wheel down with all three. M is a press, m a release. Without the motion bit, 31 (28 + 3)
// still counts as motion without a button, and its modifier bits are dropped. 256 must be refused
// as a whole: its low bits alone would read as a left press.
TEST(InputDecoder, SgrMouse) {
  RunCases({
      {"left press and release",
       "\x1b[<0;1;1M\x1b[<0;1;1m",
       {Mouse(MouseAction::Press, 0, 0, 0), Mouse(MouseAction::Release, 0, 0, 0)}},
      {"right and middle",
       "\x1b[<2;80;25M\x1b[<1;5;6M",
       {Mouse(MouseAction::Press, 2, 79, 24), Mouse(MouseAction::Press, 1, 4, 5)}},
      {"drag with left button", "\x1b[<32;10;3M", {Mouse(MouseAction::Motion, 0, 9, 2)}},
      {"motion without buttons",
       "\x1b[<35;200;100M",
       {Mouse(MouseAction::Motion, kNoButton, 199, 99)}},
      {"modifiers",
       "\x1b[<20;2;2M",
       {Mouse(MouseAction::Press, 0, 1, 1, mods::kShift | mods::kCtrl)}},
      {"wheel notches", "\x1b[<64;5;5M\x1b[<65;80;25M", {Wheel(true), Wheel(false)}},
      {"wheel with Shift, Alt and Ctrl",
       "\x1b[<68;5;5M\x1b[<73;5;5M\x1b[<80;5;5M\x1b[<93;5;5M",
       {Wheel(true), Wheel(false), Wheel(true), Wheel(false)}},
      {"a wheel's release is no notch", "\x1b[<64;5;5m\x1b[<65;5;5m", {}},
      {"the sideways wheel and motion with the wheel are ignored",
       "\x1b[<66;5;5M\x1b[<67;5;5M\x1b[<96;5;5M",
       {}},
      {"extra buttons are ignored", "\x1b[<128;5;5M\x1b[<192;5;5M", {}},
      {"zero coordinates are clamped", "\x1b[<0;0;0M", {Mouse(MouseAction::Press, 0, 0, 0)}},
      {"missing field", "\x1b[<0;5M", {}},
      {"rxvt-unicode's motion before the first press: no button, no motion bit",
       "\x1b[<31;15;8M\x1b[<3;2;2M",
       {Mouse(MouseAction::Motion, kNoButton, 14, 7), Mouse(MouseAction::Motion, kNoButton, 1, 1)}},
      {"button numbers beyond the defined bits are dropped",
       "\x1b[<4294967295;1;1M\x1b[<1114112;1;1M\x1b[<256;1;1M\x1b[<260;1;1m",
       {}},
  });
}

// The ordinary letter or key after the damage shows that the decoder has found its place again. A
// column too large for 16 bits is clamped to 65534, not wrapped, while a key number that large
// gives no event. Some literals are split in two because a hex escape takes in every hex digit
// that follows: "\xbfa" would be one escape, not two bytes.
TEST(InputDecoder, GarbageAndTruncation) {
  RunCases({
      {"unknown final dropped, next key fine", "\x1b[5yq", {Text('q')}},
      {"unknown tilde number", "\x1b[99~x", {Text('x')}},
      {"intermediate byte", "\x1b[1 qx", {Text('x')}},
      {"unknown private reply", "\x1b[>1;2;3cx", {Text('x')}},
      {"sequence cut by a new one", "\x1b[1;\x1b[B", {Key(key::kDown)}},
      {"sequence cut by a control byte", "\x1b[12\r", {Key(key::kEnter)}},
      {"sequence cut by a high byte", "\x1b[1\xc3\xa4", {Text(0xE4)}},
      {"stray continuation bytes",
       "\x80\xbf"
       "a",
       {Text('a')}},
      {"truncated UTF-8",
       "\xe2\x82"
       "b",
       {Text('b')}},
      {"overlong UTF-8",
       "\xe0\x80\xaf"
       "c",
       {Text('c')}},
      {"surrogate",
       "\xed\xa0\x80"
       "d",
       {Text('d')}},
      {"invalid lead bytes",
       "\xc0\xc1\xf5\xff"
       "e",
       {Text('e')}},
      {"huge numbers",
       "\x1b[99999999999999999999;5u\x1b[<0;99999999999;3Mf",
       {Mouse(MouseAction::Press, 0, 65534, 2), Text('f')}},
      {"too many fields", "\x1b[1;2;3;4;5;6;7;8;9;10Ag", {Text('g')}},
      {"unknown SS3", "\x1bOzh", {Text('h')}},
  });
}

// Skipping must include the final byte. If the decoder gave up in the middle of the digits, the
// rest of them and the A would come out as typed text before the q.
TEST(InputDecoder, OverlongSequenceIsSkippedToItsEnd) {
  std::string bytes = "\x1b[";
  bytes += std::string(500, '1');
  bytes += "Aq\x1b[B";
  EXPECT_EQ(Decode(bytes), (std::vector<InputEvent>{Text('q'), Key(key::kDown)}));
  // An endless run of parameter bytes ends at the first byte that cannot continue it.
  std::string endless = "\x1b[" + std::string(10000, ';') + "\x1bOA";
  // The Escape cannot belong to the run of semicolons, so it ends the run and also opens the SS3
  // arrow. Losing it would leave O and A as letters.
  EXPECT_EQ(Decode(endless), std::vector<InputEvent>{Key(key::kUp)});
}

TEST(InputDecoder, AllByteValuesNeverBreakIt) {
  // Every byte after every prefix: whatever comes out, the decoder is back in step.
  const std::string prefixes[] = {"",      "\x1b",   "\x1b[",   "\x1b[<", "\x1b[?",
                                  "\x1bO", "\x1b[[", "\x1b[1;", "\xe2",   "\xf0\x9f"};
  for (const std::string& prefix : prefixes) {
    for (int b = 0; b < 256; ++b) {
      // A new decoder for each of the 2560 pairs, so a failure names the exact prefix and byte
      // that caused it.
      InputDecoder decoder;
      std::vector<InputEvent> out;
      std::string bytes = prefix + std::string(1, static_cast<char>(b));
      decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0, out);
      // A pair may leave a fragment waiting, such as a bare Escape. At 1000 ms the 50 ms limit has
      // long passed, so nothing is left that could swallow the start of the probe.
      decoder.Poll(1000, out);  // settles any fragment
      // What the pair itself produced is not judged here; only the probe's events are compared.
      out.clear();
      const std::string probe = "\x1b[A";
      decoder.Feed(reinterpret_cast<const std::uint8_t*>(probe.data()), probe.size(), 1000, out);
      EXPECT_EQ(out, std::vector<InputEvent>{Key(key::kUp)})
          << "prefix of " << prefix.size() << " bytes, byte " << b << ": " << Describe(out);
    }
  }
}

TEST(InputDecoder, LoneEscapeAfterTimeout) {
  InputDecoder decoder;
  std::vector<InputEvent> out;
  const std::uint8_t esc = 0x1B;
  // An Escape by itself may be the key or the start of a sequence, so no event comes yet. It
  // arrives at 1000, which puts the limit at 1050.
  decoder.Feed(&esc, 1, 1000, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(decoder.MillisecondsUntilTimeout(1000), 50);
  EXPECT_EQ(decoder.MillisecondsUntilTimeout(1030), 20);
  // The limit is inclusive: 49 ms is too early, and exactly 50 ms settles it.
  decoder.Poll(1049, out);
  EXPECT_TRUE(out.empty()) << "49 ms: no Escape yet";
  decoder.Poll(1050, out);
  EXPECT_EQ(out, std::vector<InputEvent>{Key(key::kEscape)}) << "50 ms: Escape";
  // -1 means nothing is waiting, unlike 0, which means a fragment is already due.
  EXPECT_EQ(decoder.MillisecondsUntilTimeout(1050), -1);
}

// The time passed is now less arrived, and from kMin to kMax that difference does not fit in 64
// signed bits, where overflow is undefined behaviour. The rows hold the decoder to the true result
// at both ends of the range.
TEST(InputDecoder, EscapeTimeoutAtTheLimitsOfTime) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct TimeCase {
    const char* name;
    std::int64_t arrived;
    std::int64_t now;
    // 50 less the time passed, kept between 0 and kMax. 10 ms after arrival leaves 40; a clock 10
    // ms behind the arrival leaves 60; a step back from kMax to kMin would need more than the type
    // holds, so it is kMax.
    std::int64_t wait;
  };
  const TimeCase cases[] = {
      {"just before the end of time", kMax - 10, kMax - 10, 50},
      {"the end of time comes first", kMax - 10, kMax, 40},
      {"from the first moment to the last", kMin, kMax, 0},
      {"at the first moment", kMin, kMin + 20, 30},
      {"the clock stepped back to the first moment", kMax, kMin, kMax},
      {"the clock stepped back a little", 0, -10, 60},
  };
  for (const TimeCase& c : cases) {
    InputDecoder decoder;
    EXPECT_TRUE(Decode("\x1b", decoder, c.arrived).empty()) << c.name;
    EXPECT_EQ(decoder.MillisecondsUntilTimeout(c.now), c.wait) << c.name;
    std::vector<InputEvent> out;
    decoder.Poll(c.now, out);
    // Poll must agree with the wait just given: the Escape comes out exactly when that wait is 0.
    // If the two differed, a caller sleeping for the stated time could wake and find nothing, or
    // be told to wait for a key already due.
    const std::vector<InputEvent> settled =
        c.wait == 0 ? std::vector<InputEvent>{Key(key::kEscape)} : std::vector<InputEvent>{};
    EXPECT_EQ(out, settled) << c.name;
  }
}

// The three pieces join to Escape [1;5A, Ctrl+Up. Each arrives within 50 ms of the first byte, so
// the test holds whether or not later bytes restart the wait.
TEST(InputDecoder, SequenceSplitAcrossReadsWithinTimeout) {
  InputDecoder decoder;
  EXPECT_TRUE(Decode("\x1b", decoder, 0).empty());
  EXPECT_TRUE(Decode("[1;", decoder, 30).empty());
  EXPECT_EQ(Decode("5A", decoder, 49), std::vector<InputEvent>{Key(key::kUp, mods::kCtrl)});
}

// An expired fragment is settled by its length. Escape alone is the key, Escape with [ or O is
// that character with Alt, and anything longer is dropped, since it could not have been a single
// keystroke.
TEST(InputDecoder, LateBytesAfterTimeoutStartAfresh) {
  struct TimeoutCase {
    const char* name;
    std::string first;
    std::string later;
    std::vector<InputEvent> expected;
  };
  const TimeoutCase cases[] = {
      {"Escape then a letter", "\x1b", "a", {Key(key::kEscape), Text('a')}},
      {"Alt+[ when nothing follows", "\x1b[", "b", {Text('[', mods::kAlt), Text('b')}},
      {"Alt+O when nothing follows", "\x1bO", "c", {Text('O', mods::kAlt), Text('c')}},
      {"a longer fragment is dropped", "\x1b[1;5", "A", {Text('A')}},
  };
  for (const TimeoutCase& c : cases) {
    InputDecoder decoder;
    std::vector<InputEvent> got = Decode(c.first, decoder, 0);
    // No Poll comes between, so Feed itself has to notice that 50 ms have passed and settle the
    // old fragment before it takes the new bytes. Otherwise Escape and a would join into Alt+a.
    const std::vector<InputEvent> rest = Decode(c.later, decoder, 50);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, c.expected) << c.name << ": " << Describe(got);
  }
}

}  // namespace
}  // namespace pc::term

namespace pc::term {
namespace {

// The new mask depends on just the old mask and the event. A press adds its button, a release
// clears all of them, motion without a button clears all, and motion that names a button changes
// nothing, even if that button is not held.
TEST(MouseButtonsAfter, TracksPressReleaseAndMotion) {
  const auto report = [](MouseAction a, std::uint8_t button) {
    InputEvent e;
    e.kind = InputKind::Mouse;
    e.mouseAction = a;
    e.button = button;
    return e;
  };
  struct ButtonCase {
    const char* name;
    // A bit mask that does not follow the button numbers: left (button 0) is 1, right (button 2)
    // is 2 and middle (button 1) is 4. So 3 is left and right, 5 left and middle, 7 all three.
    std::uint16_t held;
    InputEvent event;
    std::uint16_t expected;
  };
  const ButtonCase cases[] = {
      {"left press", 0, report(MouseAction::Press, 0), 1},
      {"right press while left held", 1, report(MouseAction::Press, 2), 3},
      {"middle press", 0, report(MouseAction::Press, 1), 4},
      // qterminal's context menu takes the right button's release: the next release
      // of any button lets go of it too.
      {"left release lets go of right too", 3, report(MouseAction::Release, 0), 0},
      {"right release lets go of all", 7, report(MouseAction::Release, 2), 0},
      {"release without a button clears all", 7, report(MouseAction::Release, kNoButton), 0},
      {"motion naming a held button keeps all held", 3, report(MouseAction::Motion, 0), 3},
      {"motion naming another button keeps what is held", 1, report(MouseAction::Motion, 2), 1},
      {"motion never presses a button", 0, report(MouseAction::Motion, 0), 0},
      {"motion without buttons makes good a missed release", 5,
       report(MouseAction::Motion, kNoButton), 0},
      {"a key event leaves the buttons alone", 2, InputEvent{}, 2},
  };
  for (const ButtonCase& c : cases)
    EXPECT_EQ(MouseButtonsAfter(c.held, c.event), c.expected) << c.name;
}

// The buttons held after each report, as terminals sent them.
struct ButtonStep {
  const char* bytes;
  // The whole mask expected after this step, not the change it makes.
  std::uint16_t held;
};

// Decoder and mask carry over from step to step, so the order of the rows matters and a wrong mask
// can make later rows fail as well.
void ExpectHeld(const std::vector<ButtonStep>& steps) {
  InputDecoder decoder;
  std::uint16_t held = 0;
  for (const ButtonStep& s : steps) {
    const std::vector<InputEvent> events = Decode(s.bytes, decoder);
    // Exactly one event is needed because events[0] is read next; on failure ASSERT leaves this
    // function. The + 1 in the message skips the Escape byte, which would upset the output.
    ASSERT_EQ(events.size(), 1u) << s.bytes + 1;
    held = MouseButtonsAfter(held, events[0]);
    EXPECT_EQ(held, s.held) << s.bytes + 1;
  }
}

// The same report can mean two things: button code 34 (motion, 32 + 2) keeps the right button at 2
// while it is down, yet leaves 0 at 0 after its release. That is why motion may not add a button
// to the mask.
TEST(MouseButtonsAfter, MotionNamingTheLastButtonPressedHoldsNothing) {
  // rxvt-unicode reports motion without a button as motion with the last one pressed
  // (and before any press as 31). As rxvt-unicode 9.30 sent them for a move, a left
  // click, moves, a right press, a move, the right release and a move; then both
  // buttons held in turn.
  ExpectHeld({
      {"\x1b[<31;15;8M", 0},
      {"\x1b[<0;15;8M", 1},
      {"\x1b[<0;15;8m", 0},
      {"\x1b[<32;32;12M", 0},
      {"\x1b[<32;40;12M", 0},
      {"\x1b[<2;40;12M", 2},
      {"\x1b[<34;48;12M", 2},
      {"\x1b[<2;48;12m", 0},
      {"\x1b[<34;52;12M", 0},
      // Both held: right, then left pressed; right let go first, which lets go of both
      // (a release is never kept back for the other).
      {"\x1b[<2;52;12M", 2},
      {"\x1b[<0;52;12M", 3},
      {"\x1b[<32;53;12M", 3},
      {"\x1b[<2;53;12m", 0},
      {"\x1b[<34;54;12M", 0},
      {"\x1b[<0;54;12m", 0},
      {"\x1b[<32;55;12M", 0},
  });
}

// The right press gives 2 and the left press adds 1, making 3. The left release then clears both;
// clearing just its own bit would leave the right button held with no release to come.
TEST(MouseButtonsAfter, AReleaseTheTerminalKeptIsMadeGoodByTheNext) {
  // As qterminal 1.2 sent them for a right click (its context menu takes the release,
  // and it sends no motion without a button), then a left click.
  ExpectHeld({
      {"\x1b[<2;11;2M", 2},
      {"\x1b[<0;26;4M", 3},
      {"\x1b[<0;26;4m", 0},
  });
}

}  // namespace
}  // namespace pc::term
