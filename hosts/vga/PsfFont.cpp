#include "hosts/vga/PsfFont.h"

#include <cstring>

#include "platform/Cp437.h"

namespace pc::vga {
namespace {

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeTable = 0x06;
constexpr std::uint32_t kPsf2HasTable = 0x01;

std::uint32_t Word32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The code points each glyph stands for, from the font's Unicode table.
using Table = std::vector<std::vector<char32_t>>;

// PSF1: 16-bit code points, FFFEh starts a sequence (skipped), FFFFh ends a glyph's entry.
bool ReadPsf1Table(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t glyphs,
                   Table& table) {
  table.assign(glyphs, {});
  bool inSequence = false;
  for (std::size_t g = 0; g < glyphs; ++g) {
    for (;;) {
      if (at + 2 > b.size()) return false;
      const char32_t u = static_cast<char32_t>(b[at] | b[at + 1] << 8);
      at += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) inSequence = true;
      if (!inSequence) table[g].push_back(u);
    }
    inSequence = false;
  }
  return true;
}

// PSF2: UTF-8 code points, FEh starts a sequence, FFh ends a glyph's entry.
bool ReadPsf2Table(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t glyphs,
                   Table& table) {
  table.assign(glyphs, {});
  for (std::size_t g = 0; g < glyphs; ++g) {
    bool inSequence = false;
    for (;;) {
      if (at >= b.size()) return false;
      const std::uint8_t lead = b[at];
      if (lead == 0xFF) {
        ++at;
        break;
      }
      if (lead == 0xFE) {
        inSequence = true;
        ++at;
        continue;
      }
      int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (at + static_cast<std::size_t>(length) > b.size()) return false;
      char32_t u = length == 1 ? lead : lead & (0x3F >> (length - 1));
      for (int i = 1; i < length; ++i) u = u << 6 | (b[at + static_cast<std::size_t>(i)] & 0x3F);
      at += static_cast<std::size_t>(length);
      if (!inSequence) table[g].push_back(u);
    }
  }
  return true;
}

// The glyph that shows code page 437 code `code`: the one at that index when the table
// agrees (or there is no table), else the first whose entry holds the character.
std::size_t GlyphFor(int code, const Table& table) {
  const auto index = static_cast<std::size_t>(code);
  if (table.empty()) return index;
  // Codes 00h and FFh show as blanks; any glyph the table calls a space will do, but
  // the font's own one at the index is the better match when it is there.
  const char32_t wanted = cp437::kToUnicode[code];
  const auto holds = [&](std::size_t g) {
    for (char32_t u : table[g]) {
      if (u == wanted) return true;
    }
    return false;
  };
  if (index < table.size() && (holds(index) || code == 0 || code == 0xFF)) return index;
  for (std::size_t g = 0; g < table.size(); ++g) {
    if (holds(g)) return g;
  }
  return index < table.size() ? index : 0;
}

}  // namespace

std::optional<Font> ParsePsf(const std::vector<std::uint8_t>& b, std::string& error) {
  std::size_t glyphs = 0;
  std::size_t bytesPerGlyph = 0;
  std::size_t height = 0;
  std::size_t width = 0;
  std::size_t start = 0;
  bool hasTable = false;
  bool psf1 = false;
  if (b.size() >= 4 && std::memcmp(b.data(), kPsf1Magic, 2) == 0) {
    psf1 = true;
    glyphs = (b[2] & kPsf1Mode512) ? 512 : 256;
    hasTable = (b[2] & kPsf1ModeTable) != 0;
    height = b[3];
    width = 8;
    bytesPerGlyph = height;
    start = 4;
  } else if (b.size() >= 32 && std::memcmp(b.data(), kPsf2Magic, 4) == 0) {
    start = Word32(b, 8);
    hasTable = (Word32(b, 12) & kPsf2HasTable) != 0;
    glyphs = Word32(b, 16);
    bytesPerGlyph = Word32(b, 20);
    height = Word32(b, 24);
    width = Word32(b, 28);
    if (start < 32 || start > b.size()) {
      error = "kaputter PSF2-Kopf";
      return std::nullopt;
    }
  } else {
    error = "keine PSF-Schriftdatei";
    return std::nullopt;
  }
  if (width != kGlyphWidth || height != kGlyphHeight) {
    error = "Zeichen sind " + std::to_string(width) + "×" + std::to_string(height) +
            " Punkte groß, gebraucht wird 8×16";
    return std::nullopt;
  }
  if (glyphs < 256 || bytesPerGlyph != kGlyphHeight || glyphs > 65536) {
    error = "weniger als 256 Zeichen oder unpassende Zeichengröße";
    return std::nullopt;
  }
  const std::size_t tableAt = start + glyphs * bytesPerGlyph;
  if (tableAt > b.size()) {
    error = "Datei zu kurz";
    return std::nullopt;
  }
  Table table;
  if (hasTable) {
    const bool ok =
        psf1 ? ReadPsf1Table(b, tableAt, glyphs, table) : ReadPsf2Table(b, tableAt, glyphs, table);
    if (!ok) {
      error = "Unicode-Tabelle zu kurz";
      return std::nullopt;
    }
  }
  Font font;
  for (int code = 0; code < 256; ++code) {
    const std::size_t g = GlyphFor(code, table);
    std::memcpy(font.glyphs[static_cast<std::size_t>(code)].data(),
                b.data() + start + g * bytesPerGlyph, kGlyphHeight);
  }
  return font;
}

}  // namespace pc::vga
