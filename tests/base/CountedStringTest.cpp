/*
 * Checks the code page 437 conversions in both directions and the fixed-capacity strings that hold
 * the converted text. Literals made with _cp437 supply the expected values of the string tests, so
 * the literal's own conversion is compared byte by byte first. The string tests then pin down what
 * happens at the limits: text beyond the capacity is cut, and positions beyond the end are
 * harmless.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Cp437.h"
#include "platform/CountedString.h"

namespace {

std::string Bytes(const ShortString& s) { return std::string(s.Data(), s.Data() + s.Length()); }

TEST(Cp437Literal, ConvertsUtf8ToCodePage437AtCompileTime) {
  constexpr auto text = "Lösung ╔═╗ §²■\r"_cp437;
  // One byte per character: 6 for the word, 3 for the frame, 3 signs, 2 spaces and the CR.
  static_assert(text.Length() == 15);
  EXPECT_EQ(Bytes(text), std::string("L\x94sung \xC9\xCD\xBB \x15\xFD\xFE\r"));
}

TEST(Cp437Literal, EveryGlyphRoundTrips) {
  for (int code = 1; code < 255; ++code) {
    // 0x7F is not skipped: code page 437 has a glyph there, as it has for 0x01 to 0x1F.
    if (code >= 0x20 && code < 0x7F) continue;
    EXPECT_EQ(cp437::FromUnicode(cp437::kToUnicode[code]), code) << "code " << code;
  }
  EXPECT_EQ(cp437::FromUnicode(U'€'), -1);
  EXPECT_EQ(cp437::FromUnicode(U'ß'), 0xE1);
}

// A DOS line for standard output: CR LF becomes a plain line end, a lone CR and the
// other control codes stay, and a long text arrives in pieces that never split a glyph.
TEST(DosTextToUtf8, PlainLineEndsWholeGlyphsInPieces) {
  const auto convert = [](const std::string& dos, std::vector<std::size_t>* pieces = nullptr) {
    std::string out;
    cp437::DosTextToUtf8(reinterpret_cast<const std::uint8_t*>(dos.data()), dos.size(),
                         [&](const std::uint8_t* text, std::size_t length) {
                           out.append(reinterpret_cast<const char*>(text), length);
                           if (pieces != nullptr) pieces->push_back(length);
                         });
    return out;
  };
  EXPECT_EQ(convert("Es ist keine Maus installiert !!!\r\n"), "Es ist keine Maus installiert !!!\n");
  EXPECT_EQ(convert("a\rb\tc\r"), "a\rb\tc\r");
  EXPECT_EQ(convert("L\x94sung \xC9\xCD\xBB"), "Lösung ╔═╗");
  EXPECT_EQ(convert(""), "");

  const std::string many(1000, '\xC4');  // ─, three bytes each
  std::vector<std::size_t> pieces;
  const std::string out = convert(many, &pieces);
  EXPECT_EQ(out, cp437::ToUtf8(reinterpret_cast<const std::uint8_t*>(many.data()), many.size()));
  // 3000 bytes cannot fit in one piece of 1024, and as 1024 is no multiple of 3, a piece can hold
  // at most 1023 of them.
  ASSERT_GT(pieces.size(), 1u);
  for (const std::size_t n : pieces) {
    EXPECT_LE(n, 1024u);
    EXPECT_EQ(n % 3, 0u);
  }
}

TEST(CountedString, CutsAtItsCapacity) {
  CountedString<5> small;
  small.Append("abc"_cp437).Append("defg"_cp437);
  EXPECT_EQ(small.Length(), 5u);
  EXPECT_EQ(small, "abcde"_cp437);

  ShortString big;
  for (int i = 0; i < 300; ++i) big += static_cast<std::uint8_t>('x');
  // The length stops at 255 and does not wrap round to 44.
  EXPECT_EQ(big.Length(), 255u);

  CountedString<80> cut = big;  // converting to a smaller string cuts too
  EXPECT_EQ(cut.Length(), 80u);
}

TEST(CountedString, SubstringConcatenationAndTruncate) {
  const ShortString s = "Prozent berechnet"_cp437;
  EXPECT_EQ(s.Substring(8), "berechnet"_cp437);
  EXPECT_EQ(s.Substring(0, 7), "Prozent"_cp437);
  EXPECT_TRUE(s.Substring(40).Empty());
  EXPECT_EQ("12"_cp437 + "% "_cp437, "12% "_cp437);
  ShortString t = s;
  t.Truncate(3);
  EXPECT_EQ(t, "Pro"_cp437);
  // Truncating to more than the present length leaves the string alone.
  t.Truncate(10);
  EXPECT_EQ(t, "Pro"_cp437);
}

}  // namespace
