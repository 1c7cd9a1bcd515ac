#pragma once
// A compiled terminfo entry, read from its file's bytes. Pure: no files, no environment.
//
// The layout, all numbers little-endian, every section after the names on an even offset
// where the one before it ends on an odd one:
//
//   header      six 16-bit words: magic (0432: 16-bit numbers, 01036: 32-bit numbers),
//               then the sizes of names (bytes), booleans (bytes), numbers (count),
//               string offsets (count) and string table (bytes)
//   names       "name|alias|description" and a NUL
//   booleans    one byte each: 1 set, 0 absent, 0376 cancelled
//   numbers     16 or 32 bits each, as the magic says
//   strings     16-bit offsets into the string table: -1 absent, -2 cancelled
//   table       the strings, each ending in NUL
//   extended    (where bytes follow) five 16-bit words: counts of booleans, numbers and
//               strings, the count of strings stored (unused here), the table's size;
//               then booleans, numbers, the strings' value offsets, the offsets of every
//               extended name (booleans', numbers', strings'), and one table: the values
//               first, then the names, whose offsets count from the end of the values.
//
// The standard capabilities are known by their place in their section, the extended ones
// by their names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pc::term {

class TerminfoEntry {
 public:
  /// The entry in `bytes`, or none when they are no entry: another magic number, a
  /// section that runs past the end, a negative size, a cut extended part. The entry
  /// reads the bytes in place, so they must outlive it.
  static std::optional<TerminfoEntry> Parse(std::span<const std::uint8_t> bytes);

  /// The standard boolean at `position`: whether it is set.
  bool Flag(std::size_t position) const;

  /// The standard string at `position`; none where it is absent or cancelled, and where
  /// its offset leads to no whole string of the table.
  std::optional<std::string_view> String(std::size_t position) const;

  /// The extended string called `name`; none where the entry has no such string, or it
  /// is absent or cancelled. The first of that name, where a damaged file has two.
  std::optional<std::string_view> ExtendedString(std::string_view name) const;

  /// The extended strings one by one, for a reader that wants many: how many there are,
  /// the name of the one at `index` (none where it leads to no whole string), its value.
  std::size_t ExtendedStringCount() const { return extendedStringCount_; }
  std::optional<std::string_view> ExtendedStringName(std::size_t index) const;
  std::optional<std::string_view> ExtendedStringValue(std::size_t index) const;

 private:
  // A string table's place in the bytes.
  struct Table {
    std::size_t at = 0;
    std::size_t size = 0;
  };

  TerminfoEntry() = default;
  std::int16_t Word(std::size_t at) const;
  // The string at `offset` from `from` in `table`, if the table holds all of it.
  std::optional<std::string_view> StringIn(Table table, std::size_t from, int offset) const;

  std::span<const std::uint8_t> bytes_;
  std::size_t flagsAt_ = 0;
  std::size_t flagCount_ = 0;
  std::size_t stringsAt_ = 0;
  std::size_t stringCount_ = 0;
  Table table_;
  // The extended strings: their value offsets, their names' offsets, the table, and
  // where in it the names begin.
  std::size_t extendedStringCount_ = 0;
  std::size_t extendedValuesAt_ = 0;
  std::size_t extendedNamesAt_ = 0;
  Table extendedTable_;
  std::size_t extendedNamesFrom_ = 0;
};

}  // namespace pc::term
