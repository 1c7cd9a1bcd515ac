#include "tests/terminal/TinfoReference.h"

#include <term.h>

#include <string>

// term.h defines a macro for every capability (lines, columns, tab, ...); nothing below
// may take one of their names.

// setupterm keeps what it allocated for an entry it then refuses (a printing terminal, a
// generic type); the leak checker of the sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libtinfo.so\n"; }

namespace pc::term::reference {
namespace {

struct Capability {
  const char* name;
  std::uint32_t key;
  std::uint8_t modifiers;
};

// By name, not by place: the program's own table of places is what this checks.
// Unmodified keys, and the shifted ones the standard capabilities name. F1 to F12 only:
// kf13 and up are modified function keys, counted differently by each terminal.
constexpr Capability kStandard[] = {
    {"kcuu1", key::kUp, 0},
    {"kcud1", key::kDown, 0},
    {"kcub1", key::kLeft, 0},
    {"kcuf1", key::kRight, 0},
    {"khome", key::kHome, 0},
    {"kend", key::kEnd, 0},
    {"kpp", key::kPageUp, 0},
    {"knp", key::kPageDown, 0},
    {"kich1", key::kInsert, 0},
    {"kdch1", key::kDelete, 0},
    {"kf1", key::kF1, 0},
    {"kf2", key::kF1 + 1, 0},
    {"kf3", key::kF1 + 2, 0},
    {"kf4", key::kF1 + 3, 0},
    {"kf5", key::kF1 + 4, 0},
    {"kf6", key::kF1 + 5, 0},
    {"kf7", key::kF1 + 6, 0},
    {"kf8", key::kF1 + 7, 0},
    {"kf9", key::kF1 + 8, 0},
    {"kf10", key::kF1 + 9, 0},
    {"kf11", key::kF1 + 10, 0},
    {"kf12", key::kF12, 0},
    {"kcbt", key::kTab, mods::kShift},
    {"kri", key::kUp, mods::kShift},
    {"kind", key::kDown, mods::kShift},
    {"kLFT", key::kLeft, mods::kShift},
    {"kRIT", key::kRight, mods::kShift},
    {"kHOM", key::kHome, mods::kShift},
    {"kEND", key::kEnd, mods::kShift},
    {"kPRV", key::kPageUp, mods::kShift},
    {"kNXT", key::kPageDown, mods::kShift},
    {"kIC", key::kInsert, mods::kShift},
    {"kDC", key::kDelete, mods::kShift},
};

// The extended capabilities: a key's name, then its modifiers as xterm numbers them
// (kUP5 is Ctrl+Up); unnumbered, only for kUP and kDN, it is Shift.
struct Extended {
  const char* name;
  std::uint32_t key;
};
constexpr Extended kExtended[] = {
    {"kUP", key::kUp},     {"kDN", key::kDown},   {"kLFT", key::kLeft},   {"kRIT", key::kRight},
    {"kHOM", key::kHome},  {"kEND", key::kEnd},   {"kPRV", key::kPageUp}, {"kNXT", key::kPageDown},
    {"kIC", key::kInsert}, {"kDC", key::kDelete},
};

// The keypad last: where a terminal gives one of its keys the same bytes as a key of the
// cursor block, the cursor block's key counts.
constexpr Capability kKeypad[] = {
    {"kent", key::kKeypadEnter, 0}, {"ka1", key::kKeypadHome, 0}, {"ka3", key::kKeypadPageUp, 0},
    {"kb2", key::kKeypadBegin, 0},  {"kc1", key::kKeypadEnd, 0},  {"kc3", key::kKeypadPageDown, 0},
};

void Add(const std::string& name, std::uint32_t keyNumber, std::uint8_t modifiers,
         std::vector<KeySequence>& out) {
  // tigetstr takes a writable name in some ncurses versions.
  std::string writable = name;
  const char* value = tigetstr(writable.data());
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  out.push_back({value, keyNumber, modifiers});
}

}  // namespace

std::vector<KeySequence> TinfoKeys(const char* terminalName) {
  std::vector<KeySequence> keys;
  // An empty name would make setupterm read TERM itself; this takes only its argument.
  if (terminalName == nullptr || terminalName[0] == '\0') return keys;
  int status = 0;
  // With a status to fill, setupterm reports a missing entry there instead of printing.
  // No file descriptor: nothing of the terminal itself is looked at.
  if (setupterm(terminalName, -1, &status) != 0) return keys;
  for (const Capability& c : kStandard) Add(c.name, c.key, c.modifiers, keys);
  for (const Extended& e : kExtended) {
    if (e.key == key::kUp || e.key == key::kDown) Add(e.name, e.key, mods::kShift, keys);
    for (int n = 2; n <= 8; ++n) {
      Add(std::string(e.name) + std::to_string(n), e.key, static_cast<std::uint8_t>(n - 1), keys);
    }
  }
  for (const Capability& c : kKeypad) Add(c.name, c.key, c.modifiers, keys);
  del_curterm(cur_term);
  return keys;
}

bool TinfoErasesInColour(const char* terminalName) {
  if (terminalName == nullptr || terminalName[0] == '\0') return false;
  int status = 0;
  if (setupterm(terminalName, -1, &status) != 0) return false;
  char name[] = "bce";
  const bool erases = tigetflag(name) > 0;
  del_curterm(cur_term);
  return erases;
}

namespace {

// Each array ends with a null.
std::string NameAt(NCURSES_CONST char* const* names, std::size_t position) {
  for (std::size_t i = 0; names[i] != nullptr; ++i) {
    if (i == position) return names[i];
  }
  return "";
}

std::optional<std::size_t> PositionOf(NCURSES_CONST char* const* names, const std::string& name) {
  for (std::size_t i = 0; names[i] != nullptr; ++i) {
    if (name == names[i]) return i;
  }
  return std::nullopt;
}

}  // namespace

std::string StandardStringName(std::size_t position) {
  return NameAt(strnames, position);
}
std::string StandardBooleanName(std::size_t position) {
  return NameAt(boolnames, position);
}
std::optional<std::size_t> StandardStringPosition(const std::string& name) {
  return PositionOf(strnames, name);
}
std::optional<std::size_t> StandardBooleanPosition(const std::string& name) {
  return PositionOf(boolnames, name);
}

}  // namespace pc::term::reference
