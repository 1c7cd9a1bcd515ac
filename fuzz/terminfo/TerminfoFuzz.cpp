// The compiled terminfo entry's reader on any bytes, as a damaged or foreign file in a
// terminfo directory would give it.
//
// Input: the file's bytes, as they are.
//
// Checked: what is no entry gives no keys and no colour erase; the keys are those the
// capabilities give when each is looked up by itself (by place, by name), in the table's
// order; every string read, the standard ones at every place, the extended ones by the
// names the program asks for and by names taken from the input, is a whole
// NUL-terminated run of the input's own bytes; and there are never more keys than
// capabilities asked for.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "hosts/terminal/TerminfoCapabilities.h"
#include "hosts/terminal/TerminfoEntry.h"
#include "hosts/terminal/TerminfoKeys.h"

namespace {

using fuzz::Require;
using pc::term::TerminfoEntry;

std::span<const std::uint8_t> gInput;

// A string the reader gives is bytes of the input, followed there by a NUL.
void CheckString(std::optional<std::string_view> s) {
  if (!s) return;
  const auto* begin = reinterpret_cast<const std::uint8_t*>(s->data());
  Require(begin >= gInput.data() && begin + s->size() < gInput.data() + gInput.size(),
          "a string lies within the input");
  Require(begin[s->size()] == 0, "a string ends in NUL");
  Require(std::find(begin, begin + s->size(), std::uint8_t{0}) == begin + s->size(),
          "a string holds no NUL");
}

// The keys as each capability's own lookup gives them.
std::vector<pc::term::KeySequence> KeysOneByOne(const TerminfoEntry& e) {
  namespace terminfo = pc::term::terminfo;
  std::vector<pc::term::KeySequence> keys;
  auto add = [&](std::optional<std::string_view> value, std::uint32_t key, int modifiers) {
    if (value) keys.push_back({std::string(*value), key, static_cast<std::uint8_t>(modifiers)});
  };
  for (const auto& k : terminfo::kStandardKeys) add(e.String(k.position), k.key, k.modifiers);
  for (const auto& k : terminfo::kExtendedKeys) {
    const std::string name = k.name;
    if (k.key == pc::keys::key::kUp || k.key == pc::keys::key::kDown) {
      add(e.ExtendedString(name), k.key, pc::keys::mods::kShift);
    }
    for (int n = 2; n <= 8; ++n) add(e.ExtendedString(name + std::to_string(n)), k.key, n - 1);
  }
  for (const auto& k : terminfo::kKeypadKeys) add(e.String(k.position), k.key, k.modifiers);
  return keys;
}

constexpr std::size_t kMostKeys = std::size(pc::term::terminfo::kStandardKeys) +
                                  std::size(pc::term::terminfo::kKeypadKeys) +
                                  std::size(pc::term::terminfo::kExtendedKeys) * 7 + 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gInput = std::span<const std::uint8_t>(data, size);
  const std::optional<TerminfoEntry> e = TerminfoEntry::Parse(gInput);
  const auto keys = pc::term::TerminfoKeysOfEntry(gInput);
  const bool erases = pc::term::TerminfoErasesInColourOfEntry(gInput);
  Require(keys.size() <= kMostKeys, "no more keys than capabilities");
  if (!e) {
    Require(keys.empty() && !erases, "no entry, no keys and no colour erase");
    return 0;
  }
  const std::vector<pc::term::KeySequence> oneByOne = KeysOneByOne(*e);
  const bool screen = !e->Flag(pc::term::terminfo::kHardCopy.position) &&
                      !e->Flag(pc::term::terminfo::kGenericType.position);
  Require(keys.size() == (screen ? oneByOne.size() : 0), "the keys are the capabilities'");
  for (std::size_t i = 0; screen && i < keys.size(); ++i) {
    Require(keys[i].bytes == oneByOne[i].bytes && keys[i].key == oneByOne[i].key &&
                keys[i].modifiers == oneByOne[i].modifiers,
            "the keys are the capabilities', in order");
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const auto& k : keys) {
    Require(input.find(k.bytes + '\0') != std::string_view::npos,
            "a key's bytes are a string of the input");
  }
  for (std::size_t position = 0; position < 600; ++position) {
    CheckString(e->String(position));
    (void)e->Flag(position);
  }
  for (const auto& k : pc::term::terminfo::kExtendedKeys) {
    CheckString(e->ExtendedString(k.name));
    CheckString(e->ExtendedString(std::string(k.name) + "5"));
  }
  // Names out of the input itself: its NUL-terminated runs, the extended part's names
  // among them.
  fuzz::FuzzInput in(data, size);
  std::string name;
  for (int runs = 0; !in.Empty() && runs < 64;) {
    const std::uint8_t c = in.Byte();
    if (c != 0) {
      name += static_cast<char>(c);
      continue;
    }
    CheckString(e->ExtendedString(name));
    name.clear();
    ++runs;
  }
  return 0;
}
