// Quoting for one-line messages: what a terminal would act on is escaped, the letters of
// any script are not.

#include <gtest/gtest.h>

#include <string>

#include "cli/Quote.h"

namespace {

// Each row goes through cli::Quoted and must match byte for byte, quotes included. Well-formed
// text passes unchanged, while control characters and bytes that are not valid UTF-8 become \x and
// two lowercase hex digits per byte.
TEST(Quote, EscapesControlsAndBrokenUtf8ButNotLetters) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Literals such as "a\x9b" "2J" are split because a hex escape takes every hex digit after it,
  // here the 2. The NUL row passes its length, 3, or the string would end after the a.
  const Case cases[] = {
      {"plain", "font.psf", "'font.psf'"},
      {"empty", "", "''"},
      {"newline and escape", "a\nb\x1b[2J", "'a\\x0ab\\x1b[2J'"},
      {"DEL", "a\x7f", "'a\\x7f'"},
      {"German letters", "Schrift für Größe ä.psf", "'Schrift für Größe ä.psf'"},
      {"other scripts and signs", "Лат – ✓ 😀", "'Лат – ✓ 😀'"},
      {"C1 control as UTF-8", "a\xc2\x9b" "2J", "'a\\xc2\\x9b2J'"},
      {"first and last C1", "\xc2\x80\xc2\x9f\xc2\xa0", "'\\xc2\\x80\\xc2\\x9f\xc2\xa0'"},
      {"lone 8-bit CSI", "a\x9b" "2J", "'a\\x9b2J'"},
      {"Latin-1 byte", "gr\xf6\xdf" "e", "'gr\\xf6\\xdfe'"},
      {"cut sequence", "\xc3", "'\\xc3'"},
      {"cut before an ASCII byte", "\xe2\x80x", "'\\xe2\\x80x'"},
      {"overlong slash", "\xc0\xaf", "'\\xc0\\xaf'"},
      {"overlong three bytes", "\xe0\x80\xaf", "'\\xe0\\x80\\xaf'"},
      {"surrogate", "\xed\xa0\x80", "'\\xed\\xa0\\x80'"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"},
      {"NUL inside", std::string("a\0b", 3), "'a\\x00b'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::Quoted(c.in), c.out) << c.name;
  }
}

}  // namespace
