#include "hosts/window/FontFile.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pc::window {
namespace {

// No console font comes near this; a bigger file is not one.
constexpr std::size_t kMaxFileBytes = 16 << 20;

}  // namespace

std::optional<vga::Font> LoadPsfFont(const std::string& path, std::string& error) {
  // gzread reads a file that is not compressed as it is.
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "Schrift " + path + ": " + std::strerror(errno != 0 ? errno : ENOENT);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[16384];
  int n = 0;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0 && bytes.size() < kMaxFileBytes) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  int gzError = Z_OK;
  const char* why = n < 0 ? gzerror(file, &gzError) : nullptr;
  const int savedErrno = errno;
  gzclose(file);
  if (n < 0) {
    error =
        "Schrift " + path + ": " +
        (gzError == Z_ERRNO ? std::strerror(savedErrno) : std::string(why ? why : "Lesefehler"));
    return std::nullopt;
  }
  std::optional<vga::Font> font = vga::ParsePsf(bytes, error);
  if (!font) error = "Schrift " + path + ": " + error;
  return font;
}

}  // namespace pc::window
