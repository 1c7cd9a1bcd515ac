// The German layout driven through the keyboard interrupt: scan codes in, key codes
// out of the queue, modifier and lock state, LEDs and the Pause key.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "input/GermanLayout.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/Cp437.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "tests/input/InputFixture.h"
#include "views/gui_lock/GuiLock.h"

namespace {

using input_test::KeyboardFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<KeyCode>;

// ---------------------------------------------------------------------------------
// The character table

template <std::size_t N>
std::string Cp437(const CountedString<N>& text) {
  return std::string(reinterpret_cast<const char*>(text.Data()), text.Length());
}

TEST(CharTable, HoldsLettersUmlautsDigitsAndPunctuationThenSpaces) {
  std::string expected = " ";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    expected += letter;
    expected += static_cast<char>(letter - 'A' + 'a');
  }
  expected += Cp437("ÄäÖöÜüß1234567890?!\"$.:,;-+_><=@\\/%&()§[]{}*~²ⁿ'#"_cp437);
  ASSERT_EQ(expected.size(), 102u);

  const std::string table(reinterpret_cast<const char*>(CharTable), 256);
  EXPECT_EQ(table.substr(0, 102), expected);
  EXPECT_EQ(table.substr(102), std::string(256 - 102, ' '));
}

// ---------------------------------------------------------------------------------
// Every character key, plain, shifted and with Alt, read back through the table

// Make codes of the character keys in keyboard order: the digit row, then three rows of
// letters.
const Bytes kCharacterMakes = {
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,        // 1 .. ß
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,  // q .. +
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2B,  // a .. #
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,              // y .. -
};

class CharacterKeysTest : public KeyboardFixture {
 protected:
  void SetUp() override { StartLayout(); }

  // Types every character key (make and break) and returns what came out, as text.
  std::string TypeAllKeys() {
    for (std::uint8_t make : kCharacterMakes) {
      host.Type({make, static_cast<std::uint8_t>(make | 0x80)});
    }
    std::string text;
    for (KeyCode code : Drain()) {
      EXPECT_GE(code, 0);
      EXPECT_LE(code, 101);
      text += static_cast<char>(CharTable[code & 0xFF]);
    }
    return text;
  }
};

TEST_F(CharacterKeysTest, Plain) {
  EXPECT_EQ(TypeAllKeys(), Cp437("1234567890ßqwertzuiopü+asdfghjklöä#yxcvbnm,.-"_cp437));
}

TEST_F(CharacterKeysTest, WithLeftOrRightShift) {
  host.Type({0x2A});
  EXPECT_EQ(TypeAllKeys(), Cp437("!\"§$%&/()=?QWERTZUIOPÜ*ASDFGHJKLÖÄ'YXCVBNM;:_"_cp437));
  host.Type({0xAA, 0x36});
  EXPECT_EQ(TypeAllKeys(), Cp437("!\"§$%&/()=?QWERTZUIOPÜ*ASDFGHJKLÖÄ'YXCVBNM;:_"_cp437));
}

TEST_F(CharacterKeysTest, WithAltKeysWithoutAltCodeGivePlain) {
  host.Type({0x38});
  EXPECT_EQ(TypeAllKeys(), Cp437("1²ⁿ456{[]}\\@wertzuiopü~asdfghjklöä#yxcvbnm,.-"_cp437));
}

TEST_F(CharacterKeysTest, CapsLockActsOnEveryKeyAndShiftUndoesIt) {
  host.Type({0x3A, 0xBA});
  EXPECT_EQ(TypeAllKeys(), Cp437("!\"§$%&/()=?QWERTZUIOPÜ*ASDFGHJKLÖÄ'YXCVBNM;:_"_cp437));
  host.Type({0x2A});
  EXPECT_EQ(TypeAllKeys(), Cp437("1234567890ßqwertzuiopü+asdfghjklöä#yxcvbnm,.-"_cp437));
}

// ---------------------------------------------------------------------------------
// Key sequences and the codes they give

struct SequenceCase {
  const char* name;
  Bytes bytes;
  Codes codes;
  std::uint8_t biosFlags = 0;
  friend void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }
};

class KeySequenceTest : public KeyboardFixture,
                        public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(KeySequenceTest, GivesExactlyTheseCodes) {
  const SequenceCase& c = GetParam();
  StartLayout(c.biosFlags);
  host.Type(c.bytes);
  EXPECT_EQ(Drain(), c.codes);
}

constexpr std::uint8_t kBiosCaps = 0x40;
constexpr std::uint8_t kBiosNum = 0x20;

INSTANTIATE_TEST_SUITE_P(
    Modifiers, KeySequenceTest,
    ::testing::Values(
        SequenceCase{"CapsA", {0x3A, 0xBA, 0x1E, 0x9E}, {1}},
        SequenceCase{"Caps1", {0x3A, 0xBA, 0x02, 0x82}, {71}},
        SequenceCase{"CapsShiftA", {0x3A, 0xBA, 0x2A, 0x1E}, {2}},
        SequenceCase{"CapsTwiceA", {0x3A, 0xBA, 0x3A, 0xBA, 0x1E}, {2}},
        SequenceCase{"AltQ", {0x38, 0x10, 0x90, 0xB8}, {84}},
        SequenceCase{"ShiftAltQ", {0x2A, 0x38, 0x10}, {33}},
        SequenceCase{"CapsAlt2", {0x3A, 0xBA, 0x38, 0x03}, {72}},
        SequenceCase{"CapsShiftAlt2", {0x3A, 0xBA, 0x2A, 0x38, 0x03}, {98}},
        SequenceCase{"AltW", {0x38, 0x11}, {46}},
        SequenceCase{"AltReleasedQ", {0x38, 0xB8, 0x10}, {34}},
        SequenceCase{"ShiftReleasedA", {0x2A, 0xAA, 0x1E}, {2}},
        SequenceCase{"CtrlA", {0x1D, 0x1E, 0x9E, 0x9D}, {2}},
        SequenceCase{"NumLockChangesNoCharacter", {0x45, 0xC5, 0x1E, 0x02}, {2, 60}},
        SequenceCase{"AutoRepeatGivesOneCodeEach", {0x1E, 0x1E, 0x1E, 0x9E}, {2, 2, 2}},
        SequenceCase{"BiosCapsGivesSmallLetters", {0x1E}, {2}, kBiosCaps},
        SequenceCase{"BiosCapsFirstPressSwitchesOff", {0x3A, 0xBA, 0x1E}, {2}, kBiosCaps},
        SequenceCase{
            "BiosCapsSecondPressSwitchesOn", {0x3A, 0xBA, 0x3A, 0xBA, 0x1E}, {1}, kBiosCaps}),
    [](const auto& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SingleKeys, KeySequenceTest,
    ::testing::Values(SequenceCase{"Escape", {0x01, 0x81}, {KeyEscape}},
                      SequenceCase{"Backspace", {0x0E, 0x8E}, {KeyBackspace}},
                      SequenceCase{"Enter", {0x1C, 0x9C}, {KeyReturn}},
                      SequenceCase{"Space", {0x39, 0xB9}, {0}},
                      SequenceCase{"KeypadEnter", {0xE0, 0x1C, 0xE0, 0x9C}, {KeyReturn}},
                      SequenceCase{"KeypadSlash", {0xE0, 0x35, 0xE0, 0xB5}, {78}},
                      SequenceCase{"ShiftKeypadSlash", {0x2A, 0xE0, 0x35, 0xE0, 0xB5}, {80}}),
    [](const auto& p) { return std::string(p.param.name); });

// Keys the layout does not know push nothing, make or break.
INSTANTIATE_TEST_SUITE_P(
    Ignored, KeySequenceTest,
    ::testing::Values(SequenceCase{"FunctionKeys",
                                   {0x3B, 0xBB, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43,
                                    0x44, 0x57, 0x58, 0xD7, 0xD8},
                                   {}},
                      SequenceCase{"Tab", {0x0F, 0x8F}, {}},
                      SequenceCase{"Ctrl", {0x1D, 0x9D, 0xE0, 0x1D, 0xE0, 0x9D}, {}},
                      SequenceCase{"LeftOfOne", {0x29, 0xA9}, {}},
                      SequenceCase{"RightOfSharpS", {0x0D, 0x8D}, {}},
                      SequenceCase{"RightOfLeftShift", {0x56, 0xD6}, {}},
                      SequenceCase{"KeypadStarMinusFivePlus",
                                   {0x37, 0xB7, 0x4A, 0xCA, 0x4C, 0xCC, 0x4E, 0xCE},
                                   {}},
                      SequenceCase{"Keypad8NumLockOff", {0x48, 0xC8}, {}},
                      SequenceCase{"Keypad8NumLockOn", {0x48, 0xC8}, {}, kBiosNum},
                      SequenceCase{"Keypad8AfterNumLockKey", {0x45, 0xC5, 0x48, 0xC8}, {}},
                      SequenceCase{"AcknowledgeByte", {0xFA}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CursorBlock, KeySequenceTest,
    ::testing::Values(
        SequenceCase{
            "AllTen",
            {0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x50, 0xE0, 0xD0, 0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0x4D,
             0xE0, 0xCD, 0xE0, 0x49, 0xE0, 0xC9, 0xE0, 0x51, 0xE0, 0xD1, 0xE0, 0x52, 0xE0, 0xD2,
             0xE0, 0x53, 0xE0, 0xD3, 0xE0, 0x47, 0xE0, 0xC7, 0xE0, 0x4F, 0xE0, 0xCF},
            {KeyUp, KeyDown, KeyLeft, KeyRight, KeyPageUp, KeyPageDown, KeyInsert, KeyDelete,
             KeyHome, KeyEnd}},
        SequenceCase{
            "HeldArrowRepeats", {0xE0, 0x48, 0xE0, 0x48, 0xE0, 0x48}, {KeyUp, KeyUp, KeyUp}},
        // A held arrow repeats its make code without a fresh prefix on some keyboards;
        // only the first make has a prefix to consume.
        SequenceCase{"RepeatWithoutPrefix", {0xE0, 0x48, 0x48, 0x48}, {KeyUp}},
        // Right Alt leaves its prefix unconsumed; the next keypad key acts once.
        SequenceCase{"RightAlt7ThenKeypad4",
                     {0xE0, 0x38, 0x08, 0x88, 0xB8, 0x4B, 0xCB, 0x4B, 0xCB},
                     {94, KeyLeft}},
        SequenceCase{"KeypadEnterLeavesPrefix", {0xE0, 0x1C, 0x9C, 0x50}, {KeyReturn, KeyDown}},
        // The break codes of the six arrow and page keys consume the prefix...
        SequenceCase{"ArrowBreakConsumesPrefix", {0xE0, 0x1D, 0xE0, 0xC8, 0x50}, {}},
        // ...those of Home, End, Insert and Delete do not.
        SequenceCase{"HomeBreakLeavesPrefix", {0xE0, 0x47, 0xE0, 0xC7, 0x50}, {KeyHome, KeyDown}},
        SequenceCase{
            "DeleteBreakLeavesPrefix", {0xE0, 0x53, 0xE0, 0xD3, 0x4F}, {KeyDelete, KeyEnd}},
        SequenceCase{"CharacterKeysIgnorePrefix", {0xE0, 0x1E, 0x48}, {2, KeyUp}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------
// Which bytes have handlers

// The 80 bytes the layout acts on: 45 character keys, 21 other make codes, 12 break
// codes and the two prefixes.
const Bytes kHandledBytes = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0E, 0x10, 0x11, 0x12,
    0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22,
    0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33,
    0x34, 0x35, 0x36, 0x38, 0x39, 0x3A, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51,
    0x52, 0x53, 0xAA, 0xB6, 0xB8, 0xBA, 0xC5, 0xC6, 0xC8, 0xC9, 0xCB, 0xCD, 0xD0, 0xD1, 0xE0, 0xE1,
};

bool SameState(const LayoutState& a, const LayoutState& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class HandlerSetTest : public KeyboardFixture {};

// Every other byte (all break codes of character keys, Ctrl's, those of Home, End,
// Insert and Delete, F-keys, keypad extras, FAh ...) must leave everything alone, also
// with a prefix pending and modifiers held, where a stray handler would show.
TEST_F(HandlerSetTest, EveryUnlistedByteChangesNothing) {
  ASSERT_EQ(kHandledBytes.size(), 80u);
  const Bytes starts[] = {{}, {0xE0}, {0x2A, 0x38, 0xE0}, {0x3A, 0x45, 0x46, 0xE0}};
  int unlisted = 0;
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    if (std::find(kHandledBytes.begin(), kHandledBytes.end(), byte) != kHandledBytes.end())
      continue;
    ++unlisted;
    for (const Bytes& start : starts) {
      SCOPED_TRACE(testing::Message()
                   << "byte " << std::hex << value << " after " << start.size() << " start bytes");
      StartLayout();
      host.Type(start);
      const LayoutState before = GetLayoutState();
      const std::uint8_t leds = LedState();
      host.ClearPortWrites();
      host.Type({byte});
      EXPECT_TRUE(SameState(GetLayoutState(), before));
      EXPECT_EQ(EventCount(), 0);
      EXPECT_EQ(LedState(), leds);
      EXPECT_THAT(KeyboardDataWrites(), IsEmpty());
      Drain();
      RemoveKeyboard();
    }
  }
  EXPECT_EQ(unlisted, 176);
}

// The ten cursor-block make codes act only on a pending prefix, and then consume it;
// the six arrow and page break codes consume it too.
TEST_F(HandlerSetTest, CursorBlockCodesAndThePrefix) {
  struct Case {
    std::uint8_t byte;
    KeyCode code;  // with a prefix pending; 0: a break code, nothing pushed
  };
  const Case cases[] = {
      {0x47, KeyHome},   {0x48, KeyUp},     {0x49, KeyPageUp}, {0x4B, KeyLeft},
      {0x4D, KeyRight},  {0x4F, KeyEnd},    {0x50, KeyDown},   {0x51, KeyPageDown},
      {0x52, KeyInsert}, {0x53, KeyDelete}, {0xC8, 0},         {0xC9, 0},
      {0xCB, 0},         {0xCD, 0},         {0xD0, 0},         {0xD1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << std::hex << int{c.byte});
    StartLayout();
    host.Type({c.byte});  // keypad key, no prefix: nothing at all
    EXPECT_THAT(Drain(), IsEmpty());
    EXPECT_FALSE(GetLayoutState().extendedPrefix);

    host.Type({0xE0, 0x1D, c.byte});  // prefix left pending by right Ctrl
    EXPECT_FALSE(GetLayoutState().extendedPrefix);
    EXPECT_EQ(Drain(), c.code == 0 ? Codes{} : Codes{c.code});
    RemoveKeyboard();
  }
}

// ---------------------------------------------------------------------------------
// State after start and after Shift events

class LayoutStateTest : public KeyboardFixture {};

TEST_F(LayoutStateTest, StartTakesLocksAndShiftsFromBiosButSwitchesTheLedsOff) {
  pc::SetBiosKeyboardFlags(0xFF);
  InstallKeyboard();
  host.ClearPortWrites();
  SetKeyboardLeds(LedCapsLock);  // something on before the layout starts
  host.ClearPortWrites();
  InstallGermanLayout();

  const LayoutState s = GetLayoutState();
  EXPECT_TRUE(s.rightShiftDown);
  EXPECT_TRUE(s.leftShiftDown);
  EXPECT_TRUE(s.scrollLockOn);
  EXPECT_TRUE(s.numLockOn);
  EXPECT_TRUE(s.capsLockOn);
  EXPECT_FALSE(s.shiftActive);
  EXPECT_FALSE(s.altDown);
  EXPECT_FALSE(s.extendedPrefix);
  EXPECT_FALSE(s.capsKeyDown);
  EXPECT_FALSE(s.numKeyDown);
  EXPECT_FALSE(s.scrollKeyDown);
  EXPECT_EQ(LedState(), 0);
  EXPECT_EQ(host.Leds(), 0);
  EXPECT_EQ(KeyboardDataWrites(), (Bytes{0xED, 0x00}));
}

TEST_F(LayoutStateTest, NoBiosFlagsGivesAllFalse) {
  StartLayout(0x8C);  // Insert, Alt and Ctrl are not taken over
  const LayoutState s = GetLayoutState();
  EXPECT_FALSE(s.shiftActive || s.leftShiftDown || s.rightShiftDown || s.capsLockOn ||
               s.numLockOn || s.scrollLockOn || s.altDown || s.extendedPrefix);
}

// Each BIOS flag bit seeds its own state and no other.
TEST_F(LayoutStateTest, EachBiosFlagBitSeedsItsOwnState) {
  struct Case {
    std::uint8_t flag;
    bool right, left, scroll, num, caps;
  } cases[] = {{0x01, true, false, false, false, false},
               {0x02, false, true, false, false, false},
               {0x10, false, false, true, false, false},
               {0x20, false, false, false, true, false},
               {0x40, false, false, false, false, true}};
  InstallKeyboard();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flag " << static_cast<int>(c.flag));
    pc::SetBiosKeyboardFlags(c.flag);
    InstallGermanLayout();
    const LayoutState s = GetLayoutState();
    EXPECT_EQ(s.rightShiftDown, c.right);
    EXPECT_EQ(s.leftShiftDown, c.left);
    EXPECT_EQ(s.scrollLockOn, c.scroll);
    EXPECT_EQ(s.numLockOn, c.num);
    EXPECT_EQ(s.capsLockOn, c.caps);
  }
}

struct ShiftCase {
  const char* name;
  Bytes bytes;
  bool shiftActive, leftDown, rightDown;
  friend void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }
};

class ShiftStateTest : public KeyboardFixture, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftStateTest, ShiftActiveFollowsBothKeysAndCapsLock) {
  const ShiftCase& c = GetParam();
  StartLayout();
  host.Type(c.bytes);
  const LayoutState s = GetLayoutState();
  EXPECT_EQ(s.shiftActive, c.shiftActive);
  EXPECT_EQ(s.leftShiftDown, c.leftDown);
  EXPECT_EQ(s.rightShiftDown, c.rightDown);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ShiftStateTest,
    ::testing::Values(
        ShiftCase{"BothDown", {0x2A, 0x36}, true, true, true},
        ShiftCase{"BothDownLeftUp", {0x2A, 0x36, 0xAA}, true, false, true},
        ShiftCase{"BothDownRightUp", {0x2A, 0x36, 0xB6}, true, true, false},
        ShiftCase{"BothDownBothUp", {0x2A, 0x36, 0xAA, 0xB6}, false, false, false},
        ShiftCase{"CapsBothDownLeftUp", {0x3A, 0xBA, 0x2A, 0x36, 0xAA}, false, false, true},
        ShiftCase{"CapsBothDownBothUp", {0x3A, 0xBA, 0x2A, 0x36, 0xB6, 0xAA}, true, false, false},
        ShiftCase{"CapsWhileShiftHeld", {0x2A, 0x3A, 0xBA}, false, true, false},
        ShiftCase{"CapsWhileShiftHeldThenUp", {0x2A, 0x3A, 0xBA, 0xAA}, true, false, false},
        ShiftCase{"StrayBreakWithoutMake", {0xAA}, false, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------
// Lock keys

struct LockCase {
  const char* name;
  Bytes make;  // E0 46 is Ctrl+Break, which acts as Scroll Lock
  std::uint8_t breakCode;
  std::uint8_t led;
  bool LayoutState::*on;
  bool LayoutState::*keyDown;
  friend void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
};

class LockKeyTest : public KeyboardFixture, public ::testing::WithParamInterface<LockCase> {
 protected:
  void Press(int times) {
    for (int i = 0; i < times; ++i) host.Type(GetParam().make);
  }
  void Release() { host.Type({GetParam().breakCode}); }
};

TEST_P(LockKeyTest, HeldKeyTogglesOnceWithOneLedExchange) {
  const LockCase& c = GetParam();
  StartLayout();
  Press(4);  // the key held: its make code repeats
  EXPECT_TRUE(GetLayoutState().*c.on);
  EXPECT_TRUE(GetLayoutState().*c.keyDown);
  EXPECT_EQ(KeyboardDataWrites(), (Bytes{0xED, c.led}));
  EXPECT_EQ(host.Leds(), c.led);
  Release();
  EXPECT_FALSE(GetLayoutState().*c.keyDown);

  host.ClearPortWrites();
  Press(2);
  Release();
  EXPECT_FALSE(GetLayoutState().*c.on);
  EXPECT_EQ(KeyboardDataWrites(), (Bytes{0xED, 0x00}));
  EXPECT_EQ(host.Leds(), 0);
  EXPECT_THAT(Drain(), IsEmpty());
}

TEST_P(LockKeyTest, LeavesTheOtherLedsAlone) {
  const LockCase& c = GetParam();
  StartLayout();
  SetKeyboardLeds(0x07);
  Press(1);  // the lock was off (BIOS flags 0): switches on, its bit already set
  Release();
  Press(1);
  EXPECT_EQ(host.Leds(), 0x07 & ~c.led);
  EXPECT_EQ(LedState(), 0x07 & ~c.led);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LockKeyTest,
    ::testing::Values(
        LockCase{"CapsLock", {0x3A}, 0xBA, 4, &LayoutState::capsLockOn, &LayoutState::capsKeyDown},
        LockCase{"NumLock", {0x45}, 0xC5, 2, &LayoutState::numLockOn, &LayoutState::numKeyDown},
        LockCase{
            "ScrollLock", {0x46}, 0xC6, 1, &LayoutState::scrollLockOn, &LayoutState::scrollKeyDown},
        LockCase{"CtrlBreak",
                 {0xE0, 0x46},
                 0xC6,
                 1,
                 &LayoutState::scrollLockOn,
                 &LayoutState::scrollKeyDown}),
    [](const auto& p) { return std::string(p.param.name); });

class LockStateTest : public KeyboardFixture {};

TEST_F(LockStateTest, BiosCapsLockFirstPressOffSecondPressOnWithLed) {
  StartLayout(kBiosCaps);
  EXPECT_EQ(host.Leds(), 0);
  host.Type({0x3A, 0xBA});
  EXPECT_FALSE(GetLayoutState().capsLockOn);
  EXPECT_EQ(host.Leds(), 0);
  host.Type({0x3A, 0xBA});
  EXPECT_TRUE(GetLayoutState().capsLockOn);
  EXPECT_EQ(host.Leds(), LedCapsLock);
}

TEST_F(LockStateTest, LockKeyFromInsideTheInterruptLeavesNoLockHeld) {
  StartLayout();
  host.Type({0x3A, 0xBA, 0x45, 0xC5});
  EXPECT_EQ(GuiLock.load(), 0);
  EXPECT_TRUE(pc::InterruptsEnabled());
  // Every keyboard interrupt was acknowledged, once each.
  int endOfInterrupts = 0;
  for (const pc::PortWrite& w : host.PortWrites()) {
    if (w == pc::PortWrite{0x20, 0x20}) ++endOfInterrupts;
  }
  EXPECT_EQ(endOfInterrupts, 4);
}

// ---------------------------------------------------------------------------------
// Flood and the Pause key

class LayoutLimitsTest : public KeyboardFixture {};

TEST_F(LayoutLimitsTest, FloodFillsTheQueueAndDropsTheRestWithoutOtherChange) {
  StartLayout();
  const LayoutState before = GetLayoutState();
  Bytes flood;
  for (int i = 0; i < 400; ++i) {
    flood.push_back(0x1E);
    flood.push_back(0x9E);
  }
  host.Type(flood);
  EXPECT_EQ(EventCount(), 255);
  const LayoutState after = GetLayoutState();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(GuiLock.load(), 0);

  const Codes codes = Drain();
  EXPECT_EQ(codes, Codes(255, 2));
  host.Type({0x10});  // room again
  EXPECT_EQ(Drain(), Codes{34});
}

int hooksBeforeKeyboard = 0;
pc::InterruptHandler keyboardVectorAtHook = nullptr;
void HookBeforeKeyboard() {
  ++hooksBeforeKeyboard;
  keyboardVectorAtHook = pc::GetVector(pc::kKeyboardVector);
}

TEST_F(LayoutLimitsTest, PauseEndsTheProgramWithCodeZeroAndKeepsTheGuiLocked) {
  const pc::InterruptHandler system = pc::GetVector(pc::kKeyboardVector);
  pc::SetExitProcedure(HookBeforeKeyboard);
  StartLayout();
  host.Type({0x1E});
  host.ClearPortWrites();

  // Only the first byte of the Pause sequence: the headless keyboard would hand the
  // rest in at once, nested inside the Pause key's handler once it has sent its end of
  // interrupt, where a real keyboard takes milliseconds.
  bool ended = false;
  try {
    host.Type({0xE1});
  } catch (const pc::ProgramEnded& end) {
    ended = true;
    EXPECT_EQ(end.code, 0);
    EXPECT_TRUE(end.message.empty());
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(hooksBeforeKeyboard, 1);
  EXPECT_EQ(keyboardVectorAtHook, system);  // the keyboard's own hook ran before
  EXPECT_EQ(pc::GetVector(pc::kKeyboardVector), system);
  // The interrupt's own hold, which it never gets back to release, and the Pause key's,
  // which it never means to release: no pass may run again.
  EXPECT_EQ(GuiLock.load(), 2);
  // The Pause key acknowledged its interrupt itself, since the handler never returns.
  EXPECT_THAT(host.PortWrites(), ElementsAre(pc::PortWrite{0x20, 0x20}));
}

// A mouse report raised inside the keyboard interrupt waits for its end of interrupt (the
// mouse line ranks below the keyboard's) and, with interrupts enabled as the LED exchange
// and the Pause key leave them, is delivered right at it. What its procedure sees there
// is the order of that end and the GUI lock: the handler's hold is still taken, and the
// Pause key has not taken its own yet.
pc::HeadlessHost* eoiHost = nullptr;
pc::InterruptHandler layoutHandler = nullptr;
int lockAtEoi = -1;
std::size_t writesAtEoi = 0;

void RecordAtEoi(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
  lockAtEoi = GuiLock.load();
  writesAtEoi = eoiHost->PortWrites().size();
}

void KeyboardWithAMouseReport() {
  eoiHost->MouseAtPixel(8, 8, 0);  // away from where a reset puts the pointer
  layoutHandler();
}

TEST_F(LayoutLimitsTest, TheEndOfInterruptComesWhileTheHandlersLockIsHeldAlone) {
  struct Case {
    const char* name;
    std::uint8_t scan;
    bool ends;
  } cases[] = {{"Caps Lock", 0x3A, false}, {"Pause", 0xE1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::HeadlessHost machine;  // a fresh machine for each
    eoiHost = &machine;
    pc::SetBiosKeyboardFlags(0);
    InstallKeyboard();
    InstallGermanLayout();
    ASSERT_NE(pc::MouseReset(), 0);
    pc::MouseSetEventProcedure(0x1F, RecordAtEoi);
    layoutHandler = pc::GetVector(pc::kKeyboardVector);
    pc::SetVector(pc::kKeyboardVector, KeyboardWithAMouseReport);
    machine.ClearPortWrites();
    lockAtEoi = -1;
    bool ended = false;
    try {
      machine.Type({c.scan});
    } catch (const pc::ProgramEnded&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(lockAtEoi, 1);
    // Delivered by the end of interrupt itself: it is the last port write so far.
    ASSERT_GE(writesAtEoi, 1u);
    EXPECT_EQ(machine.PortWrites()[writesAtEoi - 1], (pc::PortWrite{0x20, 0x20}));
    if (!c.ends) {
      EXPECT_EQ(GuiLock.load(), 0);
      RemoveKeyboard();
    }
    GuiLock = 0;
  }
}

}  // namespace
