#include "hosts/window/FontFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/Quote.h"

namespace pc::window {
namespace {

// No console font comes near this; a bigger file, or one that unpacks to more, is not one.
constexpr std::size_t kMaxFileBytes = 16 << 20;

}  // namespace

std::optional<vga::Font> LoadPsfFont(const std::string& path, std::string& error) {
  const std::string name = "Schrift " + cli::Quoted(path) + ": ";
  // Opened without waiting: a FIFO nobody writes to would hold the start up for good.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = name + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  const int statErrno = fstat(fd, &st) != 0 ? errno : 0;
  if (statErrno != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = name + (statErrno != 0         ? std::strerror(statErrno)
                    : S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                          : "keine gewöhnliche Datei");
    return std::nullopt;
  }
  // gzread reads a file that is not compressed as it is.
  gzFile file = gzdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    error = name + std::strerror(ENOMEM);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[16384];
  int n = 0;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0 && bytes.size() <= kMaxFileBytes) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  const int readErrno = errno;
  std::string why;
  // A read error, or (Z_BUF_ERROR, with n = 0) a compressed stream cut short. gzerror's
  // text belongs to the stream, so it is taken before gzclose frees it; it starts with
  // zlib's name for the stream ("<fd:3>: "), which is not the user's.
  int gzError = Z_OK;
  const char* text = n <= 0 ? gzerror(file, &gzError) : nullptr;
  if (n < 0 || (gzError != Z_OK && gzError != Z_STREAM_END)) {
    if (gzError == Z_ERRNO) {
      why = std::strerror(readErrno);
    } else if (text != nullptr) {
      why = text;
      if (const std::size_t at = why.find(": "); at != std::string::npos) why.erase(0, at + 2);
    }
    if (why.empty()) why = "Lesefehler";
  } else if (bytes.size() > kMaxFileBytes) {
    why = "größer als jede Schriftdatei";
  }
  gzclose(file);
  if (!why.empty()) {
    error = name + why;
    return std::nullopt;
  }
  std::optional<vga::Font> font = vga::ParsePsf(bytes, error);
  if (!font) error = name + error;
  return font;
}

}  // namespace pc::window
