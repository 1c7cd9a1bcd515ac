/*
 * Turns a terminal's name into the bytes of the first candidate file that parses as an entry.
 * FindTerminfoEntry takes three environment values, has TerminfoDirectories order them into a
 * search list and TerminfoEntryPaths make two paths from each directory, then loads the paths in
 * turn until the parser accepts one. Nothing is kept between calls, so a second call searches the
 * disk again.
 */
#include "hosts/terminal/TerminfoFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "hosts/terminal/TerminfoEntry.h"

namespace pc::term {
namespace {

// A compiled entry is at most this long; the rest of a longer file is never read.
constexpr std::size_t kMaxEntrySize = 32768;

bool Set(const char* value) {
  return value != nullptr && value[0] != '\0';
}

// The file's bytes, up to the largest entry; empty unless it is a regular file. Opened
// without blocking, so that a FIFO of that name cannot hold the start up.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return bytes;
  struct stat status {};
  // Type and size come from the open descriptor, so they belong to the very file that is read
  // below.
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.resize(std::min(static_cast<std::size_t>(status.st_size), kMaxEntrySize));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  close(fd);
  return bytes;
}

}  // namespace

std::vector<std::string> TerminfoDirectories(const char* terminfo, const char* home,
                                             const char* terminfoDirs) {
  std::vector<std::string> directories;
  if (Set(terminfo)) directories.emplace_back(terminfo);
  if (Set(home)) directories.push_back(std::string(home) + "/.terminfo");
  if (terminfoDirs != nullptr) {
    std::string list = terminfoDirs;
    // At the last member `colon` is npos and the length huge, which substr cuts to the end of the
    // list. "/a::/b" gives /a, the first system directory, then /b; a variable that is set but
    // empty counts as one empty member.
    for (std::size_t from = 0;;) {
      const std::size_t colon = list.find(':', from);
      const std::string member = list.substr(from, colon - from);
      directories.push_back(member.empty() ? kSystemTerminfoDirectories[0] : member);
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
  for (const char* system : kSystemTerminfoDirectories) directories.emplace_back(system);
  return directories;
}

std::vector<std::string> TerminfoEntryPaths(const std::string& name,
                                            const std::vector<std::string>& directories) {
  std::vector<std::string> paths;
  if (name.empty() || name.find('/') != std::string::npos) return paths;
  char hex[3];
  // Without the cast a byte above 7Fh could be negative and print as ffffff.., cut here to "ff".
  // For xterm the digits are 78.
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  for (const std::string& directory : directories) {
    paths.push_back(directory + '/' + name[0] + '/' + name);
    paths.push_back(directory + '/' + hex + '/' + name);
  }
  return paths;
}

std::vector<std::uint8_t> FindTerminfoEntry(const char* name) {
  // Must come first: no std::string can be made from null.
  if (name == nullptr) return {};
  const std::vector<std::string> directories =
      TerminfoDirectories(getenv("TERMINFO"), getenv("HOME"), getenv("TERMINFO_DIRS"));
  for (const std::string& path : TerminfoEntryPaths(name, directories)) {
    std::vector<std::uint8_t> bytes = ReadFile(path);
    if (TerminfoEntry::Parse(bytes)) return bytes;
  }
  return {};
}

}  // namespace pc::term
