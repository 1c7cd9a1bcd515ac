/*
 * Parses a compiled entry once into the places of its sections, then answers each lookup by
 * reading an offset word and following it into a string table. Parse proves that the sections fit
 * in the bytes, so Word can read them without a check of its own. The string offsets found inside
 * are checked later, by StringIn, at each lookup. Strings come back as views into the caller's
 * bytes, not as copies.
 */
#include "hosts/terminal/TerminfoEntry.h"

#include <algorithm>

namespace pc::term {
namespace {

constexpr std::uint16_t kMagic16 = 0432;   // numbers in 16 bits
constexpr std::uint16_t kMagic32 = 01036;  // numbers in 32 bits
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kExtendedHeaderSize = 10;

std::size_t Even(std::size_t at) {
  return at + (at & 1);
}

}  // namespace

// Both bytes must be known to exist. The cast makes the top bit a sign, so FF FF reads as -1 and
// an absent offset or a damaged size shows up as negative.
std::int16_t TerminfoEntry::Word(std::size_t at) const {
  return static_cast<std::int16_t>(bytes_[at] | bytes_[at + 1] << 8);
}

std::optional<std::string_view> TerminfoEntry::StringIn(Table table, std::size_t from,
                                                        int offset) const {
  // The sign is tested before the cast, which would turn -1 into a huge offset.
  if (offset < 0 || from + static_cast<std::size_t>(offset) >= table.size) return std::nullopt;
  const std::uint8_t* begin = bytes_.data() + table.at + from + offset;
  const std::uint8_t* end = bytes_.data() + table.at + table.size;
  const std::uint8_t* nul = std::find(begin, end, std::uint8_t{0});
  // The search stops at the table's end, so an unterminated last string gives none instead of
  // running into the next section. A NUL right at the offset is a valid, empty string.
  if (nul == end) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(begin),
                          static_cast<std::size_t>(nul - begin));
}

std::optional<TerminfoEntry> TerminfoEntry::Parse(std::span<const std::uint8_t> bytes) {
  TerminfoEntry e;
  e.bytes_ = bytes;
  if (bytes.size() < kHeaderSize) return std::nullopt;
  const auto magic = static_cast<std::uint16_t>(e.Word(0));
  if (magic != kMagic16 && magic != kMagic32) return std::nullopt;
  // Only the numbers widen with the magic; string offsets stay two bytes in both formats.
  const std::size_t numberSize = magic == kMagic32 ? 4 : 2;
  const int namesSize = e.Word(2);
  const int flagCount = e.Word(4);
  const int numberCount = e.Word(6);
  const int stringCount = e.Word(8);
  const int tableSize = e.Word(10);
  if (namesSize < 0 || flagCount < 0 || numberCount < 0 || stringCount < 0 || tableSize < 0) {
    return std::nullopt;
  }
  // At most 32767 of anything: no sum below comes near overflowing.
  std::size_t at = kHeaderSize + static_cast<std::size_t>(namesSize);
  e.flagsAt_ = at;
  e.flagCount_ = static_cast<std::size_t>(flagCount);
  // With 21 bytes of names and 38 booleans, the booleans start at 33 and end at 71, so the numbers
  // start at 72.
  at = Even(at + e.flagCount_) + numberSize * static_cast<std::size_t>(numberCount);
  e.stringsAt_ = at;
  e.stringCount_ = static_cast<std::size_t>(stringCount);
  at += 2 * e.stringCount_;
  e.table_ = {at, static_cast<std::size_t>(tableSize)};
  at += e.table_.size;
  // The sections lie end to end, so this one comparison covers them all.
  if (at > bytes.size()) return std::nullopt;

  // Bytes too few for the extended header are no extended part (an odd entry's padding
  // byte among them).
  at = Even(at);
  // An odd entry without its padding byte leaves `at` one past the size; testing that first keeps
  // the unsigned subtraction from wrapping.
  if (at > bytes.size() || bytes.size() - at < kExtendedHeaderSize) return e;
  const int extendedFlags = e.Word(at);
  const int extendedNumbers = e.Word(at + 2);
  const int extendedStrings = e.Word(at + 4);
  const int extendedTableSize = e.Word(at + 8);
  if (extendedFlags < 0 || extendedNumbers < 0 || extendedStrings < 0 || extendedTableSize < 0) {
    return std::nullopt;
  }
  at = Even(at + kExtendedHeaderSize + static_cast<std::size_t>(extendedFlags)) +
       numberSize * static_cast<std::size_t>(extendedNumbers);
  e.extendedStringCount_ = static_cast<std::size_t>(extendedStrings);
  e.extendedValuesAt_ = at;
  at += 2 * e.extendedStringCount_;
  // The names of the booleans and numbers come first; only the strings' are looked up.
  e.extendedNamesAt_ = at + 2 * static_cast<std::size_t>(extendedFlags) +
                       2 * static_cast<std::size_t>(extendedNumbers);
  at = e.extendedNamesAt_ + 2 * e.extendedStringCount_;
  e.extendedTable_ = {at, static_cast<std::size_t>(extendedTableSize)};
  at += e.extendedTable_.size;
  // Must precede the loop, which reads the value offsets unchecked.
  if (at > bytes.size()) return std::nullopt;
  // The names follow the value that ends last.
  for (std::size_t i = 0; i < e.extendedStringCount_; ++i) {
    const int offset = e.Word(e.extendedValuesAt_ + 2 * i);
    if (const auto value = e.StringIn(e.extendedTable_, 0, offset)) {
      // Values of 3 and 5 characters at offsets 0 and 4 end at 4 and 10, so the names begin at 10.
      // Taking the maximum lets the offsets come in any order.
      e.extendedNamesFrom_ =
          std::max(e.extendedNamesFrom_, static_cast<std::size_t>(offset) + value->size() + 1);
    }
  }
  return e;
}

bool TerminfoEntry::Flag(std::size_t position) const {
  // Only 1 is set: 0376 is cancelled, and nothing else is a boolean's value.
  return position < flagCount_ && bytes_[flagsAt_ + position] == 1;
}

std::optional<std::string_view> TerminfoEntry::String(std::size_t position) const {
  if (position >= stringCount_) return std::nullopt;
  return StringIn(table_, 0, Word(stringsAt_ + 2 * position));
}

std::optional<std::string_view> TerminfoEntry::ExtendedStringName(std::size_t index) const {
  if (index >= extendedStringCount_) return std::nullopt;
  return StringIn(extendedTable_, extendedNamesFrom_, Word(extendedNamesAt_ + 2 * index));
}

std::optional<std::string_view> TerminfoEntry::ExtendedStringValue(std::size_t index) const {
  if (index >= extendedStringCount_) return std::nullopt;
  return StringIn(extendedTable_, 0, Word(extendedValuesAt_ + 2 * index));
}

// A name that cannot be read compares unequal and is passed over. The first match ends the search
// even when its value is absent.
std::optional<std::string_view> TerminfoEntry::ExtendedString(std::string_view name) const {
  for (std::size_t i = 0; i < extendedStringCount_; ++i) {
    if (ExtendedStringName(i) == name) return ExtendedStringValue(i);
  }
  return std::nullopt;
}

}  // namespace pc::term
