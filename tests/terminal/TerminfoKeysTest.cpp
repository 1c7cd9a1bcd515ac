// The keys of real terminals, through their entries in Debian's terminfo database and
// the input decoder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/InputDecoder.h"
#include "hosts/terminal/TerminfoKeys.h"
#include "tests/keys/EventBuilders.h"

namespace pc::term {
namespace {

using keys::Key;
using keys::Text;

std::vector<InputEvent> Decode(InputDecoder& decoder, const std::string& bytes) {
  std::vector<InputEvent> out;
  decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0, out);
  return out;
}

std::string Printable(const std::string& bytes) {
  std::string s;
  for (char c : bytes) s += c == '\x1b' ? std::string("\\E") : std::string(1, c);
  return s;
}

struct Sequence {
  const char* bytes;
  InputEvent key;
};

// Each sequence, with a character after it that must come through on its own.
void ExpectKeys(const char* terminal, const std::vector<Sequence>& sequences) {
  const std::vector<KeySequence> keys = TerminfoKeys(terminal);
  ASSERT_FALSE(keys.empty()) << terminal << ": no entry";
  InputDecoder decoder;
  decoder.SetKeySequences(keys);
  for (const Sequence& s : sequences) {
    EXPECT_EQ(Decode(decoder, std::string(s.bytes) + "x"),
              (std::vector<InputEvent>{s.key, Text('x')}))
        << terminal << ": " << Printable(s.bytes);
  }
}

constexpr std::uint8_t kShift = mods::kShift;
constexpr std::uint8_t kCtrl = mods::kCtrl;
constexpr std::uint8_t kAlt = mods::kAlt;

TEST(TerminfoKeys, RxvtUnicodesModifiedCursorAndEditingKeys) {
  const std::vector<Sequence> rxvt = {
      {"\x1b[a", Key(key::kUp, kShift)},
      {"\x1b[b", Key(key::kDown, kShift)},
      {"\x1b[c", Key(key::kRight, kShift)},
      {"\x1b[d", Key(key::kLeft, kShift)},
      {"\x1bOa", Key(key::kUp, kCtrl)},
      {"\x1bOb", Key(key::kDown, kCtrl)},
      {"\x1bOc", Key(key::kRight, kCtrl)},
      {"\x1bOd", Key(key::kLeft, kCtrl)},
      {"\x1b[7~", Key(key::kHome)},
      {"\x1b[8~", Key(key::kEnd)},
      {"\x1b[7$", Key(key::kHome, kShift)},
      {"\x1b[8$", Key(key::kEnd, kShift)},
      {"\x1b[7^", Key(key::kHome, kCtrl)},
      {"\x1b[8^", Key(key::kEnd, kCtrl)},
      {"\x1b[7@", Key(key::kHome, kCtrl | kShift)},
      {"\x1b[8@", Key(key::kEnd, kCtrl | kShift)},
      {"\x1b[2$", Key(key::kInsert, kShift)},
      {"\x1b[3$", Key(key::kDelete, kShift)},
      {"\x1b[5$", Key(key::kPageUp, kShift)},
      {"\x1b[6$", Key(key::kPageDown, kShift)},
      {"\x1b[2^", Key(key::kInsert, kCtrl)},
      {"\x1b[3^", Key(key::kDelete, kCtrl)},
      {"\x1b[5^", Key(key::kPageUp, kCtrl)},
      {"\x1b[6^", Key(key::kPageDown, kCtrl)},
      {"\x1b[3@", Key(key::kDelete, kCtrl | kShift)},
      {"\x1b[6@", Key(key::kPageDown, kCtrl | kShift)},
      {"\x1b[Z", Key(key::kTab, kShift)},
      {"\x1b[11~", Key(key::kF1)},
      {"\x1b[24~", Key(key::kF12)},
      {"\x1bOM", Key(key::kKeypadEnter)},
      {"\x1bOu", Key(key::kKeypadBegin)},
      {"\x1bOw", Key(key::kKeypadHome)},
  };
  ExpectKeys("rxvt-unicode", rxvt);
  ExpectKeys("rxvt-unicode-256color", rxvt);
}

TEST(TerminfoKeys, StsKeysInItsKeypadTransmitMode) {
  ExpectKeys("st-256color", {
                                {"\x1bOA", Key(key::kUp)},
                                {"\x1b[1;2H", Key(key::kHome, kShift)},
                                {"\x1b[1;2F", Key(key::kEnd, kShift)},
                                {"\x1b[1;5A", Key(key::kUp, kCtrl)},
                                {"\x1b[1;3D", Key(key::kLeft, kAlt)},
                                {"\x1b[6;5~", Key(key::kPageDown, kCtrl)},
                                {"\x1b[3;2~", Key(key::kDelete, kShift)},
                                // Its keypad shares these with the cursor block.
                                {"\x1b[1~", Key(key::kHome)},
                                {"\x1b[4~", Key(key::kEnd)},
                                {"\x1b[5~", Key(key::kPageUp)},
                                {"\x1b[6~", Key(key::kPageDown)},
                                {"\x1bOu", Key(key::kKeypadBegin)},
                                {"\x1bOP", Key(key::kF1)},
                                {"\x1b[15~", Key(key::kF1 + 4)},
                            });
}

TEST(TerminfoKeys, EveryDescribedSequenceDecodesAsItsKey) {
  // Whatever form a terminal's sequences take (rxvt's `$` endings, the console's
  // `CSI [ A`, a VT52's ESC and a letter), each is its key, and the decoder is back in
  // step for the next byte.
  const char* const terminals[] = {
      "rxvt-unicode", "st-256color", "xterm-256color", "screen-256color", "tmux-256color", "linux",
      "putty",        "vt220",       "konsole",        "vte-256color",    "mlterm",        "vt52"};
  for (const char* terminal : terminals) {
    const std::vector<KeySequence> keys = TerminfoKeys(terminal);
    ASSERT_FALSE(keys.empty()) << terminal;
    InputDecoder decoder;
    decoder.SetKeySequences(keys);
    for (const KeySequence& k : keys) {
      // The first key with these bytes is the one decoded.
      const KeySequence* first = &k;
      for (const KeySequence& other : keys) {
        if (other.bytes == k.bytes) {
          first = &other;
          break;
        }
      }
      EXPECT_EQ(Decode(decoder, k.bytes + "x"),
                (std::vector<InputEvent>{Key(first->key, first->modifiers), Text('x')}))
          << terminal << ": " << Printable(k.bytes);
    }
  }
}

TEST(TerminfoKeys, ADescribedKeyWinsOverTheBuiltInReading) {
  // On a VT52 ESC A is the Up key, not Alt+A, and ESC ? p a key of its keypad.
  InputDecoder decoder;
  decoder.SetKeySequences(TerminfoKeys("vt52"));
  EXPECT_EQ(Decode(decoder,
                   "\x1b"
                   "A\x1b"
                   "a"),
            (std::vector<InputEvent>{Key(key::kUp), Text('a', kAlt)}));
  // The start of a described key that goes on otherwise is read as without the table.
  EXPECT_EQ(
      Decode(decoder, "\x1b?z\x1b?\x1b[B"),
      (std::vector<InputEvent>{Text('?', kAlt), Text('z'), Text('?', kAlt), Key(key::kDown)}));
  std::vector<InputEvent> out = Decode(decoder, "\x1b?");
  EXPECT_TRUE(out.empty());
  decoder.Poll(InputDecoder::kEscapeTimeoutMs, out);
  EXPECT_EQ(out, std::vector<InputEvent>{Text('?', kAlt)}) << "after the timeout";
}

TEST(TerminfoKeys, AFragmentGivenUpAtTheTimeoutIsSettledWhole) {
  // The fragment holds an ESC of its own: once the fragment is due, so is that Escape.
  InputDecoder decoder;
  const std::string fragment = {'\x1b', 'a', '\x1b'};
  decoder.SetKeySequences({KeySequence{fragment + "b", key::kF1, 0}});
  std::vector<InputEvent> out = Decode(decoder, fragment);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(decoder.MillisecondsUntilTimeout(0), InputDecoder::kEscapeTimeoutMs);
  decoder.Poll(InputDecoder::kEscapeTimeoutMs, out);
  EXPECT_EQ(out, (std::vector<InputEvent>{Text('a', kAlt), Key(key::kEscape)}));
  EXPECT_EQ(decoder.MillisecondsUntilTimeout(InputDecoder::kEscapeTimeoutMs), -1);
}

TEST(TerminfoKeys, WithTheKeyboardProtocolADescribedKeyIsAPhysicalKey) {
  InputDecoder decoder;
  decoder.SetKeySequences(TerminfoKeys("rxvt-unicode"));
  decoder.SetKeyboardProtocol(true);
  EXPECT_EQ(Decode(decoder, "\x1b[8^"),
            std::vector<InputEvent>{Key(key::kEnd, kCtrl, KeyAction::Press, true)});
}

TEST(TerminfoKeys, ATerminalWithoutAnEntryGivesNoKeysAndSaysNothing) {
  for (const char* name : {"no-such-terminal", "", "../../etc/passwd", "x/y"}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::vector<KeySequence> keys = TerminfoKeys(name);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string complained = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(keys.empty()) << name;
    EXPECT_EQ(printed + complained, "") << name;
  }
  EXPECT_TRUE(TerminfoKeys(nullptr).empty());
  // A terminal with an entry afterwards is read as if nothing had failed.
  EXPECT_FALSE(TerminfoKeys("st-256color").empty());
}

// Runs of blanks may be erased only where erased cells keep the pen's background.
TEST(TerminfoErasesInColour, FollowsTheEntrysBackColourErase) {
  struct Case {
    const char* terminal;
    bool erases;
  };
  const Case cases[] = {
      {"xterm-256color", true},
      {"st-256color", true},
      {"rxvt-unicode-256color", true},
      {"linux", true},
      {"screen", false},
      {"screen-256color", false},
      {"no-such-terminal", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminfoErasesInColour(c.terminal), c.erases) << c.terminal;
  }
  EXPECT_FALSE(TerminfoErasesInColour(nullptr));
}

}  // namespace
}  // namespace pc::term
