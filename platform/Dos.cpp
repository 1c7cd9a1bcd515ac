// DOS (INT 21h) as far as the program needs it: current drive and directory (functions
// 19h, 0Eh, 3Bh, 47h), a line on standard output and program end (4Ch).
//
// The drives and directories are virtual: they live in this file and never touch the
// process's real working directory. Drives A: and C: exist; C: starts in \DAMEN. Any
// well-formed path exists, so a change fails only on a bad name or a missing drive.
// Paths are kept as DOS does: upper case, backslashes, at most 64 characters.

#include <array>
#include <cstdint>

#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/private/Machine.h"

namespace pc {
namespace machine {
namespace {

inline constexpr int kDriveCount = 26;
inline constexpr std::size_t kMaxPath = 64;  // without drive, colon and leading backslash
inline constexpr std::size_t kMaxName = 8;
inline constexpr std::size_t kMaxExtension = 3;

struct Drive {
  bool exists = false;
  CountedString<kMaxPath> path;  // without the leading backslash: "DAMEN"
};

std::array<Drive, kDriveCount> drives;
int currentDrive = 2;  // C:

constexpr std::uint8_t Upper(std::uint8_t ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

constexpr bool NameCharacter(std::uint8_t ch) {
  if (ch <= ' ') return false;
  for (const char bad : "\"*+,/:;<=>?[\\]|")
    if (bad != '\0' && ch == static_cast<std::uint8_t>(bad)) return false;
  return true;
}

/// One component of a path: "." and ".." or an 8.3 name.
bool ValidComponent(const std::uint8_t* chars, std::size_t length) {
  if (length == 0) return false;
  std::size_t name = 0, extension = 0;
  bool dot = false;
  for (std::size_t i = 0; i < length; ++i) {
    if (chars[i] == '.') {
      if (dot || name == 0) return false;
      dot = true;
    } else if (!NameCharacter(chars[i])) {
      return false;
    } else if (dot) {
      ++extension;
    } else {
      ++name;
    }
  }
  return name <= kMaxName && extension <= kMaxExtension;
}

/// Applies `path` to the directory `base` of a drive; false when the path is malformed.
bool Resolve(const ShortString& path, std::size_t start, CountedString<kMaxPath>& base) {
  std::array<CountedString<12>, kMaxPath / 2 + 1> parts;
  std::size_t depth = 0;
  std::size_t i = start;
  if (i < path.Length() && (path[i] == '\\' || path[i] == '/')) {
    ++i;  // absolute: from the root
  } else {
    std::size_t from = 0;
    for (std::size_t j = 0; j <= base.Length(); ++j) {
      if (j == base.Length() || base[j] == '\\') {
        if (j > from) parts[depth++] = CountedString<12>(base.Data() + from, j - from);
        from = j + 1;
      }
    }
  }
  while (i < path.Length()) {
    std::size_t end = i;
    while (end < path.Length() && path[end] != '\\' && path[end] != '/') ++end;
    std::uint8_t component[kMaxPath + 1];
    const std::size_t length = end - i;
    if (length > kMaxPath) return false;
    for (std::size_t k = 0; k < length; ++k) component[k] = Upper(path[i + k]);
    const bool last = end >= path.Length();
    i = end + 1;
    if (length == 0) {
      if (last) break;  // a trailing backslash
      return false;     // "\\" inside a path
    }
    if (length == 1 && component[0] == '.') continue;
    if (length == 2 && component[0] == '.' && component[1] == '.') {
      if (depth == 0) return false;  // above the root
      --depth;
      continue;
    }
    if (!ValidComponent(component, length) || depth == parts.size()) return false;
    parts[depth++] = CountedString<12>(component, length);
  }
  CountedString<kMaxPath> result;
  std::size_t total = 0;
  for (std::size_t k = 0; k < depth; ++k) total += parts[k].Length() + (k > 0 ? 1 : 0);
  if (total > kMaxPath) return false;
  for (std::size_t k = 0; k < depth; ++k) {
    if (k > 0) result.Append(static_cast<std::uint8_t>('\\'));
    result.Append(parts[k]);
  }
  base = result;
  return true;
}

}  // namespace

void ResetDos() {
  drives = {};
  drives[0].exists = true;
  drives[2].exists = true;
  constexpr std::uint8_t kStart[] = {'D', 'A', 'M', 'E', 'N'};
  drives[2].path = CountedString<kMaxPath>(kStart, sizeof kStart);
  currentDrive = 2;
}

}  // namespace machine

ShortString DosGetCurrentDirectory() {
  ShortString text;
  text.Append(static_cast<std::uint8_t>('A' + machine::currentDrive));
  text.Append(static_cast<std::uint8_t>(':'));
  text.Append(static_cast<std::uint8_t>('\\'));
  text.Append(machine::drives[machine::currentDrive].path);
  return text;
}

bool DosSelectDrive(std::uint8_t letter) {
  const std::uint8_t upper = machine::Upper(letter);
  if (upper < 'A' || upper > 'Z') return false;
  const int drive = upper - 'A';
  if (!machine::drives[drive].exists) return false;
  machine::currentDrive = drive;
  return true;
}

bool DosChangeDirectory(const ShortString& path) {
  if (path.Empty()) return false;
  int drive = machine::currentDrive;
  std::size_t start = 0;
  if (path.Length() >= 2 && path[1] == ':') {
    const std::uint8_t upper = machine::Upper(path[0]);
    if (upper < 'A' || upper > 'Z' || !machine::drives[upper - 'A'].exists) return false;
    drive = upper - 'A';  // changes that drive's directory, not the current drive
    start = 2;
    if (path.Length() == 2) return false;
  }
  CountedString<machine::kMaxPath> resolved = machine::drives[drive].path;
  if (!machine::Resolve(path, start, resolved)) return false;
  machine::drives[drive].path = resolved;
  return true;
}

void DosWriteLine(const ShortString& text) {
  Host* host = machine::TheHost();
  if (host == nullptr) return;
  host->WriteStandardOutput(text.Data(), text.Length());
  static constexpr std::uint8_t kLineEnd[] = {'\r', '\n'};
  host->WriteStandardOutput(kLineEnd, sizeof kLineEnd);
}

}  // namespace pc
