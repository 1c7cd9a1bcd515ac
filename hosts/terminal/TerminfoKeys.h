#pragma once
// The key sequences a terminal's terminfo entry describes, as a table for the input
// decoder: what the cursor block, the function keys and their modified forms send on
// that terminal.

#include <vector>

#include "hosts/terminal/InputDecoder.h"

namespace pc::term {

/// The key capabilities of the entry for `terminalName`, the cursor block's first, then
/// their modified forms, then the keypad's. Empty, and silent, when there is no name or
/// no entry for it.
std::vector<KeySequence> TerminfoKeys(const char* terminalName);

/// Whether the entry for `terminalName` says that erased cells take the current
/// background colour (`bce`). False when there is no name or no entry.
bool TerminfoErasesInColour(const char* terminalName);

}  // namespace pc::term
