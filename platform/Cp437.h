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

#include "platform/CountedString.h"

namespace cp437 {

/// The Unicode character shown for each of the 256 codes. Codes 00h to 1Fh and 7Fh are
/// the PC's glyphs, not control characters; 00h and FFh show as blanks.
inline constexpr char16_t kToUnicode[256] = {
    u' ',    u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙', u'♂', u'♀', u'♪', u'♫', u'☼',
    u'►', u'◄', u'↕', u'‼', u'¶',    u'§',    u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼',
    u' ',    u'!',    u'"',    u'#',    u'$',    u'%',    u'&',    u'\'',   u'(',    u')',    u'*',
    u'+',    u',',    u'-',    u'.',    u'/',    u'0',    u'1',    u'2',    u'3',    u'4',    u'5',
    u'6',    u'7',    u'8',    u'9',    u':',    u';',    u'<',    u'=',    u'>',    u'?',    u'@',
    u'A',    u'B',    u'C',    u'D',    u'E',    u'F',    u'G',    u'H',    u'I',    u'J',    u'K',
    u'L',    u'M',    u'N',    u'O',    u'P',    u'Q',    u'R',    u'S',    u'T',    u'U',    u'V',
    u'W',    u'X',    u'Y',    u'Z',    u'[',    u'\\',   u']',    u'^',    u'_',    u'`',    u'a',
    u'b',    u'c',    u'd',    u'e',    u'f',    u'g',    u'h',    u'i',    u'j',    u'k',    u'l',
    u'm',    u'n',    u'o',    u'p',    u'q',    u'r',    u's',    u't',    u'u',    u'v',    u'w',
    u'x',    u'y',    u'z',    u'{',    u'|',    u'}',    u'~',    u'⌂',
    u'Ç',    u'ü',    u'é',    u'â',    u'ä',    u'à',    u'å',    u'ç',
    u'ê',    u'ë',    u'è',    u'ï',    u'î',    u'ì',    u'Ä',    u'Å',
    u'É',    u'æ',    u'Æ',    u'ô',    u'ö',    u'ò',    u'û',    u'ù',
    u'ÿ',    u'Ö',    u'Ü',    u'¢',    u'£',    u'¥',    u'₧', u'ƒ',
    u'á',    u'í',    u'ó',    u'ú',    u'ñ',    u'Ñ',    u'ª',    u'º',
    u'¿',    u'⌐', u'¬',    u'½',    u'¼',    u'¡',    u'«',    u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α',    u'ß',    u'Γ',    u'π',    u'Σ',    u'σ',    u'µ',    u'τ',
    u'Φ',    u'Θ',    u'Ω',    u'δ',    u'∞', u'φ',    u'ε',    u'∩',
    u'≡', u'±',    u'≥', u'≤', u'⌠', u'⌡', u'÷',    u'≈',
    u'°',    u'∙', u'·',    u'√', u'ⁿ', u'²',    u'■', u' ',
};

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

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N];
  consteval Utf8Literal(const char (&s)[N]) {  // NOLINT: implicit on purpose
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

// Decodes one UTF-8 sequence at `i`, advancing it; stops the compilation on bad input.
consteval char32_t Decode(const char* s, std::size_t& i) {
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
    throw "malformed UTF-8 in a code page 437 literal";
  }
  for (int k = 0; k < extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if ((b & 0xC0) != 0x80) throw "malformed UTF-8 in a code page 437 literal";
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

template <std::size_t N>
consteval std::size_t ConvertedLength(const Utf8Literal<N>& lit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < N;) {
    Decode(lit.bytes, i);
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
    const int code = cp437::FromUnicode(cp437::detail::Decode(Lit.bytes, i));
    if (code < 0) throw "character not in code page 437";
    bytes[n++] = static_cast<std::uint8_t>(code);
  }
  return CountedString<(kLength > 0 ? kLength : 1)>(bytes, n);
}
