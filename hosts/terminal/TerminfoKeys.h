#pragma once
// The key sequences a terminal's terminfo entry describes, as a table for the input
// decoder: what the cursor block, the function keys and their modified forms send on
// that terminal; and whether it erases in colour. Read from the compiled entry itself
// (TerminfoFile finds it, TerminfoEntry reads it): no terminal library.

#include <cstdint>
#include <span>
#include <vector>

#include "hosts/terminal/InputDecoder.h"

namespace pc::term {

/// The key capabilities of the compiled entry in `entry`, the cursor block's first, then
/// their modified forms, then the keypad's. Empty when the bytes are no entry, or the
/// entry of a printing terminal or a generic type.
std::vector<KeySequence> TerminfoKeysOfEntry(std::span<const std::uint8_t> entry);

/// Whether the compiled entry in `entry` says that erased cells take the current
/// background colour (`bce`). False when the bytes are no entry, or the entry of a
/// printing terminal or a generic type.
bool TerminfoErasesInColourOfEntry(std::span<const std::uint8_t> entry);

/// The key capabilities of the entry for `terminalName`, found as TerminfoFile says.
/// Empty, and silent, when there is no name or no entry for it.
std::vector<KeySequence> TerminfoKeys(const char* terminalName);

/// Whether the entry for `terminalName` erases in colour. False when there is no name
/// or no entry.
bool TerminfoErasesInColour(const char* terminalName);

}  // namespace pc::term
