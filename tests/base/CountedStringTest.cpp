#include <gtest/gtest.h>

#include <string>

#include "platform/Cp437.h"
#include "platform/CountedString.h"

namespace {

std::string Bytes(const ShortString& s) { return std::string(s.Data(), s.Data() + s.Length()); }

TEST(Cp437Literal, ConvertsUtf8ToCodePage437AtCompileTime) {
  constexpr auto text = "Lösung ╔═╗ §²■\r"_cp437;
  static_assert(text.Length() == 15);
  EXPECT_EQ(Bytes(text), std::string("L\x94sung \xC9\xCD\xBB \x15\xFD\xFE\r"));
}

TEST(Cp437Literal, EveryGlyphRoundTrips) {
  for (int code = 1; code < 255; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;
    EXPECT_EQ(cp437::FromUnicode(cp437::kToUnicode[code]), code) << "code " << code;
  }
  EXPECT_EQ(cp437::FromUnicode(U'€'), -1);
  EXPECT_EQ(cp437::FromUnicode(U'ß'), 0xE1);
}

TEST(CountedString, CutsAtItsCapacity) {
  CountedString<5> small;
  small.Append("abc"_cp437).Append("defg"_cp437);
  EXPECT_EQ(small.Length(), 5u);
  EXPECT_EQ(small, "abcde"_cp437);

  ShortString big;
  for (int i = 0; i < 300; ++i) big += static_cast<std::uint8_t>('x');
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
  t.Truncate(10);
  EXPECT_EQ(t, "Pro"_cp437);
}

}  // namespace
