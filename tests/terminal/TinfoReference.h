#pragma once
// The terminal's keys and back colour erase as ncurses' libtinfo reads them: the way the
// terminal host read them before it read the entries itself, kept as the reference that
// TerminfoKeys must agree with, entry for entry. Tests only: the program links no
// terminal library.

#include <optional>
#include <string>
#include <vector>

#include "hosts/terminal/InputDecoder.h"

namespace pc::term::reference {

/// As TerminfoKeys, through setupterm and tigetstr.
std::vector<KeySequence> TinfoKeys(const char* terminalName);

/// As TerminfoErasesInColour, through setupterm and tigetflag.
bool TinfoErasesInColour(const char* terminalName);

/// The name libtinfo gives the standard string at `position`; empty past the last.
std::string StandardStringName(std::size_t position);

/// The name libtinfo gives the standard boolean at `position`; empty past the last.
std::string StandardBooleanName(std::size_t position);

/// The place of the standard string or boolean `name`, in libtinfo's own arrays.
std::optional<std::size_t> StandardStringPosition(const std::string& name);
std::optional<std::size_t> StandardBooleanPosition(const std::string& name);

}  // namespace pc::term::reference
