#pragma once
// Where a terminal's compiled entry lives, and reading it. The directories and the paths
// in them are worked out from the environment's values alone (pure, for the tests); only
// FindTerminfoEntry touches files.

#include <cstdint>
#include <string>
#include <vector>

namespace pc::term {

/// Debian's terminfo directories, searched last, in this order. An empty member of
/// TERMINFO_DIRS stands for the first.
inline constexpr const char* kSystemTerminfoDirectories[] = {"/etc/terminfo", "/lib/terminfo",
                                                             "/usr/share/terminfo"};

/// The directories to search, in order, from the values of TERMINFO, HOME and
/// TERMINFO_DIRS (each null when unset): TERMINFO, $HOME/.terminfo, the members of
/// TERMINFO_DIRS (colon-separated), then the system's.
std::vector<std::string> TerminfoDirectories(const char* terminfo, const char* home,
                                             const char* terminfoDirs);

/// The files that may hold the entry for `name`, in order: in each directory under the
/// name's first character, then under its two hexadecimal digits (the form of systems
/// whose file names ignore case). None for a name that is empty or holds a slash.
std::vector<std::string> TerminfoEntryPaths(const std::string& name,
                                            const std::vector<std::string>& directories);

/// The bytes of the first of those files, in the directories the environment names, that
/// is an entry; empty when none is. A damaged file is passed over as a missing one.
std::vector<std::uint8_t> FindTerminfoEntry(const char* name);

}  // namespace pc::term
