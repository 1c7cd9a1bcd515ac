#pragma once
// A file written whole or not at all, into what the user named:
//
//   - a regular file, new or there already: written under a unique temporary name in its
//     own directory, then renamed into place, so that nobody ever sees it half written
//     and a failure leaves what was there as it was (an existing file keeps its mode);
//   - a symbolic link: followed to its target, which is then written as above (the link
//     stays a link);
//   - anything else that can be written (a FIFO, a device): written directly, since it
//     cannot be replaced; a FIFO without a reader is refused rather than waited on.
//
// A name that must not replace anything (Ctrl+F12's next screenshot) is put in place only
// if nothing has that name, not even a link.
//
// On failure only the temporary file is removed. While one is being written, an end
// signal's handler may remove it (RemovePendingFile).

#include <cstdio>
#include <functional>
#include <string>

namespace pc::window {

enum class Existing : std::uint8_t { Replace, Keep };

enum class WriteResult : std::uint8_t { Written, NameTaken, Failed };

/// Writes `path` with `write`, which puts the contents into the stream and returns false
/// (with `error` saying why) when it cannot. On failure `error` names the file (quoted)
/// and the problem.
WriteResult WriteWholeFile(const std::string& path, Existing existing,
                           const std::function<bool(std::FILE*, std::string& error)>& write,
                           std::string& error);

/// Removes the temporary file being written, if there is one. Async-signal-safe.
void RemovePendingFile();

}  // namespace pc::window
