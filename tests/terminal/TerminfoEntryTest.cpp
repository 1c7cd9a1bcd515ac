// The compiled entry's reader on entries tic compiles (both number formats, with and
// without the extended part), on damaged copies of them, and the places of the
// capabilities the program reads against libtinfo's own arrays.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosts/terminal/TerminfoCapabilities.h"
#include "hosts/terminal/TerminfoEntry.h"
#include "hosts/terminal/TerminfoKeys.h"
#include "tests/terminal/TicEntries.h"
#include "tests/terminal/TinfoReference.h"

namespace pc::term {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Value = std::optional<std::string>;
using reference::StandardBooleanPosition;
using reference::StandardStringPosition;

// Both are octal: 0432 is 0x011A. The format stores its words low byte first, so such a file
// begins with the bytes 1A 01, as the hand-written headers further down do.
constexpr std::uint16_t kMagic16 = 0432;
constexpr std::uint16_t kMagic32 = 01036;

using tic::Layout;
using tic::SetWord;
using tic::Word;

// The compiled file holds no names for standard capabilities, so the name is first turned into a
// position through libtinfo's arrays. An unknown name records a failure and the test goes on with
// position 0, so any mismatch reported after it means nothing.
Value Standard(const TerminfoEntry& e, const char* name) {
  const std::optional<std::size_t> position = StandardStringPosition(name);
  EXPECT_TRUE(position) << name << " is no standard string";
  const auto value = e.String(position.value_or(0));
  return value ? Value(std::string(*value)) : std::nullopt;
}
// Works as Standard does, on the booleans' own numbering: a boolean and a string may share a
// position.
bool Flag(const TerminfoEntry& e, const char* name) {
  const std::optional<std::size_t> position = StandardBooleanPosition(name);
  EXPECT_TRUE(position) << name << " is no standard boolean";
  return e.Flag(position.value_or(0));
}
// Extended capabilities carry their names in the file, so the entry searches by name and no
// position is needed. A standard name such as kcuu1 is expected to find nothing here.
Value Extended(const TerminfoEntry& e, const char* name) {
  const auto value = e.ExtendedString(name);
  return value ? Value(std::string(*value)) : std::nullopt;
}

// An empty `value` demands that the capability be absent. That differs from "", which demands a
// string that is there and has no characters, as `kf12=` gives.
struct Expected {
  const char* name;
  Value value;
};

// What each entry below holds; `t` uses `base`.
constexpr char kSources[] =
    "base|base of the cancelling entry,\n"
    "\tbce, kcuu1=\\EOA, kf1=\\EOP, kUP5=\\E[1;5A,\n"
    "t16|names and booleans of an odd length,\n"
    "\tam, bce, cols#80, lines#24,\n"
    "\tkcub1=\\EOD, kcuu1=\\EOA, kf1=\\EOP, kf10=\\E[21~, kf12=, kend=\\EOF,\n"
    "\tTc, RGB#8, kDN@, kUP3=\\E[1;3A, kUP5=\\E[1;5A, kUP=\\E[1;2A, kxOUT=\\E[O,\n"
    "t16e|names and booleans of even length,\n"
    "\tbce, xenl,\n"
    "\tkcuu1=\\EOA, kDC5=\\E[3;5~,\n"
    "t32|numbers of 32 bits after a padding byte,\n"
    "\tbce, colors#0x1000000, pairs#0x10000,\n"
    "\tkcuu1=\\E[A, khome=\\E[1~,\n"
    "\tTc, RGB#8, U8#1, kLFT5=\\E[1;5D, kNXT3=\\E[6;3~,\n"
    "t32o|numbers of 32 bits and a table of odd length,\n"
    "\tcolors#0x1000000, kcuu1=\\EOAx, Tc, kUP3=\\E[1;3A,\n"
    "t|cancelled,\n"
    "\tbce@, kcuu1@, kUP5@, use=base,\n";

TEST(TerminfoEntry, ReadsWhatTicCompilesInBothNumberFormats) {
  tic::Entries entries("terminfo-formats");
  ASSERT_TRUE(entries.Compile(kSources));
  struct Case {
    const char* entry;
    std::uint16_t magic;
    bool padded;  // a byte between the booleans and the numbers
    // Looked up by position through Standard; the rows with std::nullopt are names the entry does
    // not set or has cancelled.
    std::vector<Expected> strings;
    std::vector<const char*> flags;  // every other standard boolean looked at is unset
    // Looked up by name through Extended. Tc, RGB and U8 are listed to show that an extended
    // boolean or number is not handed out as a string.
    std::vector<Expected> extended;
  };
  // The entries differ in what shifts the later parts: the number format, the padding before the
  // numbers, and in t32o a string table of odd length, which the extra x of kcuu1 brings about. In
  // t the cancelled kcuu1 must be absent while kf1 still comes from base.
  const Case cases[] = {
      {"t16",
       kMagic16,
       true,
       {{"kcuu1", "\x1bOA"},
        {"kcub1", "\x1bOD"},
        {"kf1", "\x1bOP"},
        {"kf10", "\x1b[21~"},
        {"kf12", ""},
        {"kend", "\x1bOF"},
        {"kcud1", std::nullopt},
        {"kf11", std::nullopt}},
       {"am", "bce"},
       {{"kUP3", "\x1b[1;3A"},
        {"kUP5", "\x1b[1;5A"},
        {"kUP", "\x1b[1;2A"},
        {"kxOUT", "\x1b[O"},
        {"kDN", std::nullopt},
        {"Tc", std::nullopt},
        {"RGB", std::nullopt},
        {"kUP4", std::nullopt},
        {"kcuu1", std::nullopt}}},
      {"t16e", kMagic16, false, {{"kcuu1", "\x1bOA"}}, {"bce", "xenl"}, {{"kDC5", "\x1b[3;5~"}}},
      {"t32",
       kMagic32,
       true,
       {{"kcuu1", "\x1b[A"}, {"khome", "\x1b[1~"}, {"kf1", std::nullopt}},
       {"bce"},
       {{"kLFT5", "\x1b[1;5D"}, {"kNXT3", "\x1b[6;3~"}, {"U8", std::nullopt}}},
      {"t32o", kMagic32, false, {{"kcuu1", "\x1bOAx"}}, {}, {{"kUP3", "\x1b[1;3A"}}},
      {"t",
       kMagic16,
       false,
       {{"kcuu1", std::nullopt}, {"kf1", "\x1bOP"}},
       {},
       {{"kUP5", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const Bytes bytes = entries.Bytes(c.entry);
    // The header is six words of two bytes, 12 in all; the words read below must lie inside the
    // file.
    ASSERT_GT(bytes.size(), 12u);
    ASSERT_EQ(Word(bytes, 0), c.magic);
    const Layout l(bytes);
    // The numbers begin at an even offset, so a byte is put in when the booleans end at an odd
    // one. In t16 the names take 40 bytes with their NUL and the booleans run up to bce, the 29th:
    // 12 + 40 + 29 = 81, so one byte follows.
    EXPECT_EQ((l.flagsAt + static_cast<std::size_t>(Word(bytes, 4))) % 2 == 1, c.padded);
    const std::optional<TerminfoEntry> e = TerminfoEntry::Parse(bytes);
    ASSERT_TRUE(e);
    for (const Expected& s : c.strings) EXPECT_EQ(Standard(*e, s.name), s.value) << s.name;
    // Each flag is checked both ways, set and unset. No entry sets km, so it must read false
    // throughout.
    for (const char* flag : {"am", "bce", "xenl", "km"}) {
      // The names are compared as std::string because comparing two char pointers would compare
      // addresses.
      const bool set = std::find_if(c.flags.begin(), c.flags.end(), [&](const char* f) {
                         return std::string(f) == flag;
                       }) != c.flags.end();
      EXPECT_EQ(Flag(*e, flag), set) << flag;
    }
    for (const Expected& s : c.extended) EXPECT_EQ(Extended(*e, s.name), s.value) << s.name;
  }
}

TEST(TerminfoEntry, WithoutTheExtendedPartTheStandardCapabilitiesStay) {
  tic::Entries entries("terminfo-plain");
  ASSERT_TRUE(entries.Compile(kSources, /*extended=*/false));
  const Bytes bytes = entries.Bytes("t16");
  // Shows that the file really ends with the standard string table. Without this, the missing kUP5
  // below could just as well come from a reader that overlooks an extended part.
  ASSERT_EQ(Layout(bytes).end, bytes.size()) << "tic wrote an extended part";
  const std::optional<TerminfoEntry> e = TerminfoEntry::Parse(bytes);
  ASSERT_TRUE(e);
  EXPECT_EQ(Standard(*e, "kcuu1"), "\x1bOA");
  EXPECT_TRUE(Flag(*e, "bce"));
  EXPECT_EQ(Extended(*e, "kUP5"), std::nullopt);
}

// A file cut short is no entry, except where the cut leaves the standard part whole and
// too little of the extended part to have begun: that is an entry without one.
TEST(TerminfoEntry, AnEntryCutShortIsNoEntry) {
  tic::Entries entries("terminfo-cut");
  ASSERT_TRUE(entries.Compile(kSources));
  for (const char* name : {"t16", "t32o"}) {
    SCOPED_TRACE(name);
    const Bytes whole = entries.Bytes(name);
    const Layout layout(whole);
    // The extended part opens with a header of five words, ten bytes. The file must be longer than
    // that, or the loop would never reach a cut inside the extended data.
    ASSERT_LT(layout.extendedAt + 10, whole.size());
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      const std::optional<TerminfoEntry> e = TerminfoEntry::Parse(cut);
      // Three ranges of sizes: below `end` the standard part is broken; from there up to nine
      // bytes of the extended header, the entry stands without an extended part; with all ten
      // bytes the header promises data that the cut has removed. If `end` were 101 and
      // `extendedAt` 102, sizes 101 to 111 would still be entries.
      if (size < layout.end || size >= layout.extendedAt + 10) {
        EXPECT_FALSE(e) << "cut to " << size << " of " << whole.size();
      } else {
        ASSERT_TRUE(e) << "cut to " << size << " of " << whole.size();
        EXPECT_TRUE(Standard(*e, "kcuu1")) << size;
        EXPECT_FALSE(Extended(*e, "kUP3")) << size;
      }
    }
  }
}

// Damages aimed at each part of the file: what is still an entry keeps what is whole.
TEST(TerminfoEntry, DamagedFilesGiveNoEntryOrLoseOnlyWhatIsDamaged) {
  tic::Entries entries("terminfo-damage");
  ASSERT_TRUE(entries.Compile(kSources));
  const Bytes whole = entries.Bytes("t16");
  const Layout l(whole);
  // The place of the two-byte offset that leads to the string, not of the string itself. Writing
  // here redirects kcuu1 and leaves the table's bytes alone.
  const std::size_t kcuu1 = l.stringsAt + 2 * StandardStringPosition("kcuu1").value();
  // Booleans take one byte each, so the position is added as it stands.
  const std::size_t bce = l.flagsAt + StandardBooleanPosition("bce").value();
  const std::size_t tableSize = static_cast<std::size_t>(Word(whole, 10));
  // The extended strings are sorted by name: kDN, kUP, kUP3, kUP5, kxOUT.
  ASSERT_EQ(l.extendedStrings, 5u);
  // The cancelled kDN still takes a place, so kUP3 is third, at index 2, and its word lies 4 bytes
  // into the value offsets.
  const std::size_t kUP3Value = l.valuesAt + 2 * 2;
  // Names have offsets of their own, in the same order as the values, so either one can be damaged
  // without the other.
  const std::size_t kUP3Name = l.stringNamesAt + 2 * 2;
  struct Case {
    const char* what;
    // Changes a copy of t16 in place; the lambdas refer to the offsets computed above.
    std::function<void(Bytes&)> damage;
    bool entry;   // still an entry
    // Left empty in the rows that are no entry, where it is not looked at.
    Value kcuu1;  // then: its strings, bce and kUP3
    // This and kUP3 default to the undamaged values, so a row names them only when its damage
    // reaches them.
    bool bce = true;
    Value kUP3 = "\x1b[1;3A";
  };
  // Header damage, such as a negative count or a size beyond the file, makes the whole file no
  // entry, since the places of later parts depend on it. A bad offset costs just its own
  // capability. Offsets run from 0 to tableSize - 1, and the last byte is the final string's NUL,
  // so an offset there reads as "".
  const Case cases[] = {
      {"nothing", [](Bytes&) {}, true, "\x1bOA"},
      {"another magic", [](Bytes& b) { SetWord(b, 0, 0433); }, false, {}},
      {"the magic's bytes swapped", [](Bytes& b) { std::swap(b[0], b[1]); }, false, {}},
      {"a negative count of names", [](Bytes& b) { SetWord(b, 2, -1); }, false, {}},
      {"a negative count of booleans", [](Bytes& b) { SetWord(b, 4, -2); }, false, {}},
      {"a negative count of numbers", [](Bytes& b) { SetWord(b, 6, -1); }, false, {}},
      {"a negative count of strings", [](Bytes& b) { SetWord(b, 8, -1); }, false, {}},
      {"a negative size of the table", [](Bytes& b) { SetWord(b, 10, -1); }, false, {}},
      {"more strings than the file holds", [](Bytes& b) { SetWord(b, 8, 30000); }, false, {}},
      {"a table larger than the file", [](Bytes& b) { SetWord(b, 10, 32767); }, false, {}},
      {"a negative count of extended booleans",
       [&](Bytes& b) { SetWord(b, l.extendedAt, -1); },
       false,
       {}},
      {"a negative count of extended strings",
       [&](Bytes& b) { SetWord(b, l.extendedAt + 4, -5); },
       false,
       {}},
      {"an extended table larger than the file",
       [&](Bytes& b) { SetWord(b, l.extendedAt + 8, Word(b, l.extendedAt + 8) + 1); },
       false,
       {}},
      {"a wrong count of strings stored (unused)",
       [&](Bytes& b) { SetWord(b, l.extendedAt + 6, 999); }, true, "\x1bOA"},
      {"a string's offset past its table",
       [&](Bytes& b) { SetWord(b, kcuu1, static_cast<int>(tableSize)); }, true, std::nullopt},
      {"a string's offset far past its table", [&](Bytes& b) { SetWord(b, kcuu1, 0x7000); }, true,
       std::nullopt},
      {"a string's offset of -3", [&](Bytes& b) { SetWord(b, kcuu1, -3); }, true, std::nullopt},
      {"a string's offset at the table's last byte",
       [&](Bytes& b) { SetWord(b, kcuu1, static_cast<int>(tableSize) - 1); }, true, ""},
      {"a table whose last string has no end",
       [&](Bytes& b) {
         // kcuu1 now starts at the table's last byte, and the next line overwrites the NUL there.
         // The string has no end within its table, so it must count as absent and not run on into
         // the bytes behind.
         SetWord(b, kcuu1, static_cast<int>(tableSize) - 1);
         b[l.end - 1] = 'x';
       },
       true, std::nullopt},
      {"a boolean of 2", [&](Bytes& b) { b[bce] = 2; }, true, "\x1bOA", false},
      {"a cancelled boolean", [&](Bytes& b) { b[bce] = 0376; }, true, "\x1bOA", false},
      // libtinfo crashes on this one.
      {"an extended name's offset past its table", [&](Bytes& b) { SetWord(b, kUP3Name, 200); },
       true, "\x1bOA", true, std::nullopt},
      {"an extended value's offset past its table", [&](Bytes& b) { SetWord(b, kUP3Value, 200); },
       true, "\x1bOA", true, std::nullopt},
      {"an extended value's offset of -3", [&](Bytes& b) { SetWord(b, kUP3Value, -3); }, true,
       "\x1bOA", true, std::nullopt},
      {"the last extended name without its end", [&](Bytes& b) { b.back() = 'x'; }, true, "\x1bOA"},
      {"bytes after the entry", [](Bytes& b) { b.push_back('x'); }, true, "\x1bOA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row, so that damages do not add up.
    Bytes bytes = whole;
    c.damage(bytes);
    const std::optional<TerminfoEntry> e = TerminfoEntry::Parse(bytes);
    ASSERT_EQ(e.has_value(), c.entry);
    // The functions the program calls take the raw bytes, and must agree with Parse on what is an
    // entry. An entry here has keys left in every row, as kf10 stays readable.
    EXPECT_EQ(TerminfoKeysOfEntry(bytes).empty(), !c.entry);
    // Rows that are no entry keep the default `bce` of true, hence the `c.entry &&`.
    EXPECT_EQ(TerminfoErasesInColourOfEntry(bytes), c.entry && c.bce);
    if (!e) continue;
    EXPECT_EQ(Standard(*e, "kcuu1"), c.kcuu1);
    // No row aims at kf10, nor at kUP5 below; losing either would mean that damage to one
    // capability had spread to others.
    EXPECT_EQ(Standard(*e, "kf10"), "\x1b[21~");
    EXPECT_EQ(Flag(*e, "bce"), c.bce);
    EXPECT_EQ(Extended(*e, "kUP3"), c.kUP3);
    EXPECT_EQ(Extended(*e, "kUP5"), "\x1b[1;5A");
  }
}

TEST(TerminfoEntry, WhatIsNoEntryAtAll) {
  // From nothing at all up to a header of 11 bytes, one short of the 12 needed, and then a text
  // long enough to hold a header but without the magic.
  const Bytes cases[] = {
      {},
      {0x1A},
      {0x1A, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // a header cut short
      {'#', ' ', 't', 'e', 'r', 'm', 'i', 'n', 'f', 'o', ' ', 's', 'o', 'u', 'r', 'c', 'e', '\n'},
  };
  for (const Bytes& bytes : cases) {
    EXPECT_FALSE(TerminfoEntry::Parse(bytes)) << bytes.size() << " bytes";
    EXPECT_TRUE(TerminfoKeysOfEntry(bytes).empty());
    EXPECT_FALSE(TerminfoErasesInColourOfEntry(bytes));
  }
  // A header of zeros and nothing else is an entry, with nothing in it.
  const Bytes empty = {0x1A, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // All counts are zero, so nothing has to follow the 12 bytes. Being an entry and giving keys are
  // separate questions: this one parses, yet yields no keys.
  ASSERT_TRUE(TerminfoEntry::Parse(empty));
  EXPECT_TRUE(TerminfoKeysOfEntry(empty).empty());
  EXPECT_FALSE(TerminfoErasesInColourOfEntry(empty));
}

// Entries of no screen give nothing, as setupterm refuses them.
TEST(TerminfoKeys, APrintingTerminalOrAGenericTypeGivesNothing) {
  tic::Entries entries("terminfo-screens");
  // All three entries set bce and kcuu1, so hc in the first and gn in the second are what make the
  // difference.
  ASSERT_TRUE(
      entries.Compile("paper|a printing terminal,\n\thc, bce, kcuu1=\\EOA,\n"
                      "generic|a generic type,\n\tgn, bce, kcuu1=\\EOA,\n"
                      "screen-ish|a screen,\n\tbce, kcuu1=\\EOA,\n"));
  for (const char* name : {"paper", "generic"}) {
    EXPECT_TRUE(TerminfoKeysOfEntry(entries.Bytes(name)).empty()) << name;
    EXPECT_FALSE(TerminfoErasesInColourOfEntry(entries.Bytes(name))) << name;
  }
  // The counterpart: the same capabilities without hc or gn give the one key and the colour erase,
  // so the empty results above do come from those flags.
  EXPECT_EQ(TerminfoKeysOfEntry(entries.Bytes("screen-ish")).size(), 1u);
  EXPECT_TRUE(TerminfoErasesInColourOfEntry(entries.Bytes("screen-ish")));
}

// The places are the format's, and libtinfo's arrays list the capabilities in that
// order.
TEST(TerminfoCapabilities, EveryPlaceIsTheNamedCapabilitys) {
  // A wrong position would not fail by itself; it would quietly read some other capability's
  // string as this key. That is why each place is turned back into a name by libtinfo's arrays.
  for (const terminfo::KeyString& k : terminfo::kStandardKeys) {
    EXPECT_EQ(reference::StandardStringName(k.position), k.name) << k.position;
  }
  for (const terminfo::KeyString& k : terminfo::kKeypadKeys) {
    EXPECT_EQ(reference::StandardStringName(k.position), k.name) << k.position;
  }
  // Booleans are numbered apart from strings, so these three are checked against the array of
  // boolean names.
  for (const terminfo::Boolean& b :
       {terminfo::kBackColourErase, terminfo::kHardCopy, terminfo::kGenericType}) {
    EXPECT_EQ(reference::StandardBooleanName(b.position), b.name) << b.position;
  }
}

}  // namespace
}  // namespace pc::term
