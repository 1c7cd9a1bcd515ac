/*
 * Puts text in single quotes for messages, keeping well-formed printable UTF-8 and writing control
 * characters and malformed bytes as \x escapes. Quoted consumes its input from the front, letting
 * SequenceLength judge each step and Escape write what may not pass unchanged.
 */
#include "cli/Quote.h"

#include <cstdint>

namespace cli {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t SequenceLength(std::string_view s, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  // C0 and C1 could only begin overlong forms, and leads above F4 exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 BC gives 3 << 6 | 0x3C = 0xFC.
    codePoint = codePoint << 6 | (byte(i) & 0x3F);
  }
  // Rejects overlong forms, such as E0 80 80, and surrogates.
  if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

void Escape(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
}

}  // namespace

std::string Quoted(std::string_view s) {
  std::string out = "'";
  while (!s.empty()) {
    char32_t codePoint = 0;
    std::size_t length = SequenceLength(s, codePoint);
    const bool control = codePoint < 0x20 || codePoint == 0x7F ||
                         (codePoint >= 0x80 && codePoint <= 0x9F);
    // Tested before `control`, since a failed decode may leave a partial code point.
    if (length == 0) {
      Escape(out, s.substr(0, 1));
      // Skips just one byte, so a valid sequence right after it is still recognised.
      length = 1;
    } else if (control) {
      Escape(out, s.substr(0, length));
    } else {
      out.append(s.substr(0, length));
    }
    s.remove_prefix(length);
  }
  return out + "'";
}

}  // namespace cli
