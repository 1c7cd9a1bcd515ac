#pragma once
// The capabilities the terminal host reads from a terminal's entry. The standard ones by
// their place in the compiled entry's sections, the same in every entry since the
// format began (new ones are only ever added at the end); the name beside each is what
// the entry's source calls it. The extended key capabilities have no place, only names.

#include <cstdint>

#include "hosts/terminal/InputDecoder.h"

namespace pc::term::terminfo {

struct Boolean {
  const char* name;
  std::uint16_t position;
};

/// Erased cells take the current background colour.
inline constexpr Boolean kBackColourErase = {"bce", 28};

/// A printing terminal, and a generic type (`dialup`, `unknown`): entries of no screen
/// the program could run on, of which nothing is read.
inline constexpr Boolean kHardCopy = {"hc", 7};
inline constexpr Boolean kGenericType = {"gn", 6};

struct KeyString {
  const char* name;
  std::uint16_t position;
  std::uint32_t key;
  std::uint8_t modifiers;
};

/// Unmodified keys, and the shifted ones the standard capabilities name. F1 to F12 only:
/// kf13 and up are modified function keys, counted differently by each terminal.
inline constexpr KeyString kStandardKeys[] = {
    {"kcuu1", 87, key::kUp, 0},
    {"kcud1", 61, key::kDown, 0},
    {"kcub1", 79, key::kLeft, 0},
    {"kcuf1", 83, key::kRight, 0},
    {"khome", 76, key::kHome, 0},
    {"kend", 164, key::kEnd, 0},
    {"kpp", 82, key::kPageUp, 0},
    {"knp", 81, key::kPageDown, 0},
    {"kich1", 77, key::kInsert, 0},
    {"kdch1", 59, key::kDelete, 0},
    {"kf1", 66, key::kF1, 0},
    {"kf2", 68, key::kF1 + 1, 0},
    {"kf3", 69, key::kF1 + 2, 0},
    {"kf4", 70, key::kF1 + 3, 0},
    {"kf5", 71, key::kF1 + 4, 0},
    {"kf6", 72, key::kF1 + 5, 0},
    {"kf7", 73, key::kF1 + 6, 0},
    {"kf8", 74, key::kF1 + 7, 0},
    {"kf9", 75, key::kF1 + 8, 0},
    {"kf10", 67, key::kF1 + 9, 0},  // the first keys were placed in the order of their names
    {"kf11", 216, key::kF1 + 10, 0},
    {"kf12", 217, key::kF12, 0},
    {"kcbt", 148, key::kTab, mods::kShift},
    {"kri", 85, key::kUp, mods::kShift},
    {"kind", 84, key::kDown, mods::kShift},
    {"kLFT", 201, key::kLeft, mods::kShift},
    {"kRIT", 210, key::kRight, mods::kShift},
    {"kHOM", 199, key::kHome, mods::kShift},
    {"kEND", 194, key::kEnd, mods::kShift},
    {"kPRV", 206, key::kPageUp, mods::kShift},
    {"kNXT", 204, key::kPageDown, mods::kShift},
    {"kIC", 200, key::kInsert, mods::kShift},
    {"kDC", 191, key::kDelete, mods::kShift},
};

/// The keypad, read last: where a terminal gives one of its keys the same bytes as a key
/// of the cursor block, the cursor block's key counts.
inline constexpr KeyString kKeypadKeys[] = {
    {"kent", 165, key::kKeypadEnter, 0}, {"ka1", 139, key::kKeypadHome, 0},
    {"ka3", 140, key::kKeypadPageUp, 0}, {"kb2", 141, key::kKeypadBegin, 0},
    {"kc1", 142, key::kKeypadEnd, 0},    {"kc3", 143, key::kKeypadPageDown, 0},
};

/// The extended key capabilities: a key's name, then its modifiers as xterm numbers them
/// (kUP5 is Ctrl+Up, 2 to 8); unnumbered, only for kUP and kDN, it is Shift (the others'
/// unnumbered forms are standard).
struct ExtendedKey {
  const char* name;
  std::uint32_t key;
};
inline constexpr ExtendedKey kExtendedKeys[] = {
    {"kUP", key::kUp},     {"kDN", key::kDown},   {"kLFT", key::kLeft},   {"kRIT", key::kRight},
    {"kHOM", key::kHome},  {"kEND", key::kEnd},   {"kPRV", key::kPageUp}, {"kNXT", key::kPageDown},
    {"kIC", key::kInsert}, {"kDC", key::kDelete},
};

}  // namespace pc::term::terminfo
