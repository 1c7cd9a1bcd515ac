#pragma once
// Code page 437, the character set of the PC's text screen, and a way to write its
// texts readably in the source:
//
//   constexpr auto kTitle = "Lösungen zum 8-Damen-Problem"_cp437;
//
// The literal is UTF-8 source text; the conversion runs at compile time and yields a
// CountedString of exactly the converted length. A character that code page 437 does
// not have stops the compilation. Code points below 80h stand for themselves, so
// "\r" is byte 13; the PC glyphs of the control codes (☺, ♪, §, ...) are accepted too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CountedString.h"

namespace cp437 {

/// The Unicode character shown for each of the 256 codes. Codes 00h to 1Fh and 7Fh are
/// the PC's glyphs, not control characters; 00h and FFh show as blanks.
// clang-format off
inline constexpr char16_t kToUnicode[256] = {
    /* 0x */ u' ', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙', u'♂', u'♀', u'♪', u'♫', u'☼',
    /* 1x */ u'►', u'◄', u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼',
    /* 2x */ u' ', u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    /* 3x */ u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    /* 4x */ u'@', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    /* 5x */ u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'[', u'\\', u']', u'^', u'_',
    /* 6x */ u'`', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    /* 7x */ u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'{', u'|', u'}', u'~', u'⌂',
    /* 8x */ u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    /* 9x */ u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    /* Ax */ u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    /* Bx */ u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    /* Cx */ u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    /* Dx */ u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    /* Ex */ u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    /* Fx */ u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u' ',
};
// clang-format on

/// The code for a Unicode character, or -1 when code page 437 has none. Characters
/// below 80h map to themselves.
constexpr int FromUnicode(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  for (int code = 1; code < 256; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;
    if (code == 0xFF) break;
    if (kToUnicode[code] == ch) return code;
  }
  if (ch == 0xA0) return 0xFF;  // no-break space
  return -1;
}

/// Writes the UTF-8 form of the code's glyph (one to three bytes) to `out` and returns
/// its length. Allocates nothing, so a signal handler may use it.
constexpr int EncodeUtf8(std::uint8_t code, char (&out)[3]) {
  const char16_t ch = kToUnicode[code];
  if (ch < 0x80) {
    out[0] = static_cast<char>(ch);
    return 1;
  }
  if (ch < 0x800) {
    out[0] = static_cast<char>(0xC0 | (ch >> 6));
    out[1] = static_cast<char>(0x80 | (ch & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (ch >> 12));
  out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (ch & 0x3F));
  return 3;
}

/// A code page 437 text as UTF-8 (for tests, messages and the terminal).
inline std::string ToUtf8(const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char glyph[3];
    out.append(glyph, static_cast<std::size_t>(EncodeUtf8(bytes[i], glyph)));
  }
  return out;
}
template <std::size_t N>
std::string ToUtf8(const CountedString<N>& text) {
  return ToUtf8(text.Data(), text.Length());
}

/// A line of DOS text (code page 437, CR LF line ends) as UTF-8 with plain line ends;
/// control codes stay controls, as on a DOS console. Hands the result to
/// `flush(bytes, count)` in pieces of at most 1 KiB and allocates nothing, so a signal
/// handler may use it.
template <typename Flush>
void DosTextToUtf8(const std::uint8_t* bytes, std::size_t count, Flush flush) {
  std::uint8_t out[1024];
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (length + 3 > sizeof out) {
      flush(out, length);
      length = 0;
    }
    const std::uint8_t b = bytes[i];
    if (b == '\r' && i + 1 < count && bytes[i + 1] == '\n') continue;
    if (b < 0x80) {
      out[length++] = b;
      continue;
    }
    char glyph[3];
    const int n = EncodeUtf8(b, glyph);
    for (int k = 0; k < n; ++k) out[length++] = static_cast<std::uint8_t>(glyph[k]);
  }
  if (length > 0) flush(out, length);
}

namespace detail {

// Decodes one UTF-8 sequence at `i`, advancing it; throws on malformed input (which
// stops the compilation where it runs at compile time).
constexpr char32_t Decode(const char* s, std::size_t size, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    throw "malformed UTF-8";
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= size) throw "truncated UTF-8";
    const auto b = static_cast<unsigned char>(s[i++]);
    if ((b & 0xC0) != 0x80) throw "malformed UTF-8";
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

}  // namespace detail

/// UTF-8 text as code page 437 bytes, for readable expectations in tests; a character
/// code page 437 lacks becomes '?'.
inline std::string FromUtf8(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const int code = FromUnicode(detail::Decode(utf8.data(), utf8.size(), i));
    out += static_cast<char>(code < 0 ? '?' : code);
  }
  return out;
}

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N];
  consteval Utf8Literal(const char (&s)[N]) {  // NOLINT: implicit on purpose
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

template <std::size_t N>
consteval std::size_t ConvertedLength(const Utf8Literal<N>& lit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < N;) {
    Decode(lit.bytes, N - 1, i);
    ++count;
  }
  return count;
}

}  // namespace detail
}  // namespace cp437

/// A code page 437 text written as a UTF-8 literal; see the top of this file.
template <cp437::detail::Utf8Literal Lit>
consteval auto operator""_cp437() {
  constexpr std::size_t kLength = cp437::detail::ConvertedLength(Lit);
  static_assert(kLength <= 255, "a code page 437 literal holds at most 255 characters");
  std::uint8_t bytes[kLength > 0 ? kLength : 1] = {};
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < sizeof(Lit.bytes);) {
    const int code = cp437::FromUnicode(cp437::detail::Decode(Lit.bytes, sizeof(Lit.bytes) - 1, i));
    if (code < 0) throw "character not in code page 437";
    bytes[n++] = static_cast<std::uint8_t>(code);
  }
  return CountedString<(kLength > 0 ? kLength : 1)>(bytes, n);
}
