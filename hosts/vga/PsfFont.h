#pragma once
// The PC's 8×16 character font, read from a Linux console font file at run time.
//
//   PSF1: magic 36h 04h, mode byte (bit 0: 512 glyphs, bits 1/2: a Unicode table
//         follows), glyph height; glyphs of one byte per row.
//   PSF2: magic 72h B5h 4Ah 86h, then version, header size, flags (bit 0: Unicode
//         table), glyph count, bytes per glyph, height, width (little-endian words).
// (Files, and their gzip compression, are the host's: this reads bytes.) A font with a Unicode
// table is arranged in code page 437 order through it (a console font for another code page then
// still shows the PC's characters where it has them); without one its first 256 glyphs are taken as
// code page 437.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc::vga {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

struct Font {
  /// Row r of code c: bit 7 is the leftmost of the glyph's eight pixels.
  std::array<std::array<std::uint8_t, kGlyphHeight>, 256> glyphs{};
};

/// The font in a PSF file's bytes (already uncompressed). On failure, `error` says why
/// in a few words.
std::optional<Font> ParsePsf(const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace pc::vga
