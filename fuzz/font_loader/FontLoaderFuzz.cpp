// The font loader on any bytes: through the PSF parser, and through the file loader,
// plain and gzip-compressed, so that zlib's error paths are taken too.
//
// Input: the bytes of a font file (a console font's, or anything).
//
// Checked: the parser is deterministic and says why in one line when it refuses; the
// loader reads a file of these bytes as the parser reads them (same glyphs, or the same
// reason after the file's name), and a gzip file of them the same way; whatever a file
// holds (a gzip stream cut short or corrupted, say), a refusal is one line that names
// the file. The input itself goes in as a file too, so a gzip input takes zlib's paths
// for broken streams.

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "hosts/vga/PsfFont.h"
#include "hosts/window/FontFile.h"

namespace {

using fuzz::Require;
using Bytes = std::vector<std::uint8_t>;
using pc::vga::Font;

bool SameFont(const std::optional<Font>& a, const std::optional<Font>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || a->glyphs == b->glyphs;
}

bool OneLine(const std::string& s) {
  return !s.empty() && s.find('\n') == std::string::npos;
}

// The bytes as a gzip stream.
Bytes Gzip(const Bytes& in) {
  z_stream z{};
  Require(deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK, "deflateInit2");
  Bytes out(deflateBound(&z, in.size()) + 32);
  z.next_in = const_cast<Bytes::value_type*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  Require(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A file in memory holding `bytes`, loaded by its name.
std::optional<Font> LoadFile(const Bytes& bytes, std::string& path, std::string& error) {
  const int fd = memfd_create("font", MFD_CLOEXEC);
  Require(fd >= 0, "memfd_create");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    Require(n > 0, "write");
    done += static_cast<std::size_t>(n);
  }
  path = "/proc/self/fd/" + std::to_string(fd);
  std::optional<Font> font = pc::window::LoadPsfFont(path, error);
  close(fd);
  return font;
}

void Check(const Bytes& input) {
  std::string parseError;
  const std::optional<Font> parsed = pc::vga::ParsePsf(input, parseError);
  Require(parsed || OneLine(parseError), "a refusal says why in one line");
  std::string again;
  Require(SameFont(parsed, pc::vga::ParsePsf(input, again)) && again == parseError,
          "the parser is deterministic");

  const bool looksCompressed = input.size() >= 2 && input[0] == 0x1F && input[1] == 0x8B;
  std::string path;
  std::string error;
  const std::optional<Font> plain = LoadFile(input, path, error);
  const std::string prefix = "Schrift '" + path + "': ";
  Require(plain || (OneLine(error) && error.rfind(prefix, 0) == 0),
          "a refused file is one line naming it");
  if (!looksCompressed) {
    Require(SameFont(plain, parsed), "a plain file gives what the parser gives");
    Require(plain || error == prefix + parseError, "a plain file is refused for the parser's reason");
  }

  // One layer is unpacked, whatever the bytes inside are.
  const std::optional<Font> unpacked = LoadFile(Gzip(input), path, error);
  Require(SameFont(unpacked, parsed), "a gzip file gives what the parser gives");
  Require(unpacked || error == "Schrift '" + path + "': " + parseError,
          "a gzip file is refused for the parser's reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(Bytes(data, data + size));
  return 0;
}
