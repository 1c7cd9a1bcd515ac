/*
 * Turns a compiled entry's string capabilities into one flat list of key sequences, and reads from
 * its flags whether it erases in colour. Both answers go through ScreenEntry, so they refuse the
 * same entries; the functions that take a name only fetch the bytes and pass them on. Nothing is
 * cached, so asking both questions by name searches and parses twice.
 */
#include "hosts/terminal/TerminfoKeys.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "hosts/terminal/TerminfoCapabilities.h"
#include "hosts/terminal/TerminfoEntry.h"
#include "hosts/terminal/TerminfoFile.h"

namespace pc::term {
namespace {

// The entry in `bytes`, unless it is none or describes no screen.
std::optional<TerminfoEntry> ScreenEntry(std::span<const std::uint8_t> bytes) {
  std::optional<TerminfoEntry> e = TerminfoEntry::Parse(bytes);
  if (e && (e->Flag(terminfo::kHardCopy.position) || e->Flag(terminfo::kGenericType.position))) {
    return std::nullopt;
  }
  return e;
}

void Add(std::optional<std::string_view> value, std::uint32_t keyNumber, std::uint8_t modifiers,
         std::vector<KeySequence>& out) {
  // An absent capability adds nothing, so lookups are passed in unchecked. The text is copied,
  // which lets the list outlive the entry's bytes.
  if (value) out.push_back({std::string(*value), keyNumber, modifiers});
}

// Which extended key `name` is: its row in kExtendedKeys and its number (2 to 8, or 0
// unnumbered); none for any other name.
std::optional<std::pair<std::size_t, int>> ExtendedKeyOf(std::string_view name) {
  for (std::size_t row = 0; row < std::size(terminfo::kExtendedKeys); ++row) {
    const std::string_view base = terminfo::kExtendedKeys[row].name;
    // A matching start is not enough: with a base of kUP, kUP5 leaves "5" and is taken, while
    // kUP53 leaves "53" and the search goes on, as a later row may still fit.
    if (!name.starts_with(base)) continue;
    const std::string_view number = name.substr(base.size());
    if (number.empty()) return std::pair{row, 0};
    if (number.size() == 1 && number[0] >= '2' && number[0] <= '8') {
      return std::pair{row, number[0] - '0'};
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<KeySequence> TerminfoKeysOfEntry(std::span<const std::uint8_t> entry) {
  std::vector<KeySequence> keys;
  const std::optional<TerminfoEntry> e = ScreenEntry(entry);
  if (!e) return keys;
  for (const terminfo::KeyString& k : terminfo::kStandardKeys) {
    Add(e->String(k.position), k.key, k.modifiers, keys);
  }
  // One pass over the extended strings (xterm-256color has 78), the first of each
  // name kept; then in the table's order.
  constexpr std::size_t kRows = std::size(terminfo::kExtendedKeys);
  // The second index is the key's number, 0 for unnumbered, so column 1 stays empty. `seen` is
  // separate from `values` because the first of a name counts even when it has no value.
  bool seen[kRows][9] = {};
  std::optional<std::string_view> values[kRows][9];
  for (std::size_t i = 0; i < e->ExtendedStringCount(); ++i) {
    const std::optional<std::string_view> name = e->ExtendedStringName(i);
    const auto which = name ? ExtendedKeyOf(*name) : std::nullopt;
    if (!which || seen[which->first][which->second]) continue;
    seen[which->first][which->second] = true;
    values[which->first][which->second] = e->ExtendedStringValue(i);
  }
  for (std::size_t row = 0; row < kRows; ++row) {
    const std::uint32_t k = terminfo::kExtendedKeys[row].key;
    // The unnumbered form is used for Up and Down only, as their shifted form; other rows' column
    // 0 is not added.
    if (k == key::kUp || k == key::kDown) Add(values[row][0], k, mods::kShift, keys);
    // In xterm's numbering the digit is 1 plus Shift 1, Alt 2 and Control 4, so 6 gives modifiers
    // 5, Shift with Control.
    for (int n = 2; n <= 8; ++n) Add(values[row][n], k, static_cast<std::uint8_t>(n - 1), keys);
  }
  for (const terminfo::KeyString& k : terminfo::kKeypadKeys) {
    Add(e->String(k.position), k.key, k.modifiers, keys);
  }
  return keys;
}

bool TerminfoErasesInColourOfEntry(std::span<const std::uint8_t> entry) {
  const std::optional<TerminfoEntry> e = ScreenEntry(entry);
  return e && e->Flag(terminfo::kBackColourErase.position);
}

std::vector<KeySequence> TerminfoKeys(const char* terminalName) {
  return TerminfoKeysOfEntry(FindTerminfoEntry(terminalName));
}

bool TerminfoErasesInColour(const char* terminalName) {
  return TerminfoErasesInColourOfEntry(FindTerminfoEntry(terminalName));
}

}  // namespace pc::term
