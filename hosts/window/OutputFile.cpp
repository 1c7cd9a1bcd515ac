#include "hosts/window/OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "cli/Quote.h"

namespace pc::window {
namespace {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinks = 40;

// The temporary file being written, for an end signal's handler. One writer at a time:
// the window thread.
char pendingPath[4096 + 32];
std::atomic<bool> pending{false};

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file the path ends at, through any symbolic links. `st` is what is there (its
// st_mode 0 when nothing is); false with errno on a failure other than "nothing there".
bool Resolve(const std::string& path, std::string& target, struct stat& st) {
  target = path;
  for (int links = 0;; ++links) {
    if (lstat(target.c_str(), &st) != 0) {
      st = {};
      return errno == ENOENT;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    if (links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    // The size lstat gives may be 0 (links in /proc) or out of date: grown until it fits.
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = 0;
    while ((n = readlink(target.c_str(), link.data(), link.size())) >= 0 &&
           static_cast<std::size_t>(n) == link.size()) {
      link.resize(link.size() * 2);
    }
    if (n <= 0) {
      if (n == 0) errno = ENOENT;
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    target = link.front() == '/' ? link : DirectoryOf(target) + "/" + link;
  }
}

// What a new file's mode is when created the usual way: 0666 less the umask, read without
// changing it (umask() would, for every thread at once).
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "Umask:") {
      unsigned mask = 022;
      status >> std::oct >> mask;
      return static_cast<mode_t>(0666 & ~mask);
    }
    status.ignore(4096, '\n');
  }
  return 0644;
}

// Runs `write` on the open descriptor and brings everything to the file; closes it.
bool WriteAndClose(int fd, bool regular,
                   const std::function<bool(std::FILE*, std::string& error)>& write,
                   std::string& error) {
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    close(fd);
    return false;
  }
  errno = 0;
  bool ok = write(file, error);
  if (ok && std::fflush(file) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  // On the disk before it takes the old file's place, so a crash leaves one or the other.
  if (ok && regular && fsync(fd) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (std::fclose(file) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

WriteResult Direct(const std::string& target, const std::function<bool(std::FILE*, std::string&)>& write,
                   std::string& error) {
  // Without waiting: a FIFO nobody reads would hold the window for good.
  const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENXIO ? "niemand liest aus der FIFO" : std::strerror(errno);
    return WriteResult::Failed;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return WriteAndClose(fd, false, write, error) ? WriteResult::Written : WriteResult::Failed;
}

WriteResult ThroughTemporary(const std::string& target, const struct stat& existing, Existing mode,
                             const std::function<bool(std::FILE*, std::string&)>& write,
                             std::string& error) {
  // A short name of its own, whatever the target's length: a 255-byte name still works.
  const std::string pattern = DirectoryOf(target) + "/.damen-XXXXXX";
  if (pattern.size() >= sizeof pendingPath) {
    error = std::strerror(ENAMETOOLONG);
    return WriteResult::Failed;
  }
  pending.store(false);
  std::memcpy(pendingPath, pattern.c_str(), pattern.size() + 1);
  const int fd = mkostemp(pendingPath, O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return WriteResult::Failed;
  }
  pending.store(true);
  const std::string temporary = pendingPath;
  if (existing.st_mode != 0) {
    fchmod(fd, existing.st_mode & 07777);
    [[maybe_unused]] const int owned = fchown(fd, existing.st_uid, existing.st_gid);
  } else {
    fchmod(fd, NewFileMode());
  }
  WriteResult result = WriteResult::Failed;
  if (WriteAndClose(fd, true, write, error)) {
    if (mode == Existing::Replace) {
      if (rename(temporary.c_str(), target.c_str()) == 0) {
        result = WriteResult::Written;
      } else {
        error = std::strerror(errno);
      }
    } else if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                         RENAME_NOREPLACE) == 0) {
      result = WriteResult::Written;
    } else if (errno == EEXIST) {
      result = WriteResult::NameTaken;
    } else if (errno == EINVAL || errno == ENOSYS) {
      // A file system without the flag: a hard link is put in place only where nothing is.
      if (link(temporary.c_str(), target.c_str()) == 0) {
        result = WriteResult::Written;
      } else if (errno == EEXIST) {
        result = WriteResult::NameTaken;
      } else {
        error = std::strerror(errno);
      }
    } else {
      error = std::strerror(errno);
    }
  }
  if (result != WriteResult::Written || mode == Existing::Keep) unlink(temporary.c_str());
  pending.store(false);
  return result;
}

}  // namespace

WriteResult WriteWholeFile(const std::string& path, Existing existing,
                           const std::function<bool(std::FILE*, std::string& error)>& write,
                           std::string& error) {
  const auto fail = [&](const std::string& why) {
    error = cli::Quoted(path) + ": " + why;
    return WriteResult::Failed;
  };
  std::string target = path;
  struct stat st {};
  if (existing == Existing::Keep) {
    // Nothing of that name is touched, a link no more than a file.
    if (lstat(path.c_str(), &st) == 0) return WriteResult::NameTaken;
    if (errno != ENOENT) return fail(std::strerror(errno));
    st = {};
  } else if (!Resolve(path, target, st)) {
    return fail(std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
  if (S_ISREG(st.st_mode) && access(target.c_str(), W_OK) != 0) return fail(std::strerror(errno));
  std::string why;
  const WriteResult result = st.st_mode == 0 || S_ISREG(st.st_mode)
                                 ? ThroughTemporary(target, st, existing, write, why)
                                 : Direct(target, write, why);
  if (result == WriteResult::Failed) return fail(why);
  return result;
}

void RemovePendingFile() {
  if (pending.load()) unlink(pendingPath);
}

}  // namespace pc::window
