#include "hosts/terminal/TerminfoKeys.h"

#include <optional>
#include <string>
#include <string_view>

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
  if (value) out.push_back({std::string(*value), keyNumber, modifiers});
}

}  // namespace

std::vector<KeySequence> TerminfoKeysOfEntry(std::span<const std::uint8_t> entry) {
  std::vector<KeySequence> keys;
  const std::optional<TerminfoEntry> e = ScreenEntry(entry);
  if (!e) return keys;
  for (const terminfo::KeyString& k : terminfo::kStandardKeys) {
    Add(e->String(k.position), k.key, k.modifiers, keys);
  }
  for (const terminfo::ExtendedKey& k : terminfo::kExtendedKeys) {
    const std::string name = k.name;
    if (k.key == key::kUp || k.key == key::kDown) {
      Add(e->ExtendedString(name), k.key, mods::kShift, keys);
    }
    for (int n = 2; n <= 8; ++n) {
      Add(e->ExtendedString(name + std::to_string(n)), k.key, static_cast<std::uint8_t>(n - 1),
          keys);
    }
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
