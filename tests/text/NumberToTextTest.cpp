/*
 * Pins down how numbers become digits in every base a byte can hold, including the degenerate
 * bases 0 and 1 and values at the 32-bit limits. Tables of fixed results check NumberToText and
 * IntPower, while DigitCount is checked against powers worked out here in 64 bits, which also ties
 * it to the length of the text NumberToText gives.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "text/NumberToText.h"

namespace {

// Takes the counted length, so a stray byte 0 in the result would show up as a difference.
std::string Bytes(const ShortString& text) {
  return std::string(reinterpret_cast<const char*>(text.Data()), text.Length());
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct TextCase {
  std::uint8_t base;
  std::int32_t value;
  const char* expected;
};

TEST(NumberToText, WritesTheDigitsWithoutSignZerosOrFill) {
  // 1599 is 39 * 40 + 39, the largest value with two digits in base 40.
  const TextCase cases[] = {
      {10, 0, "0"},
      {10, 7, "7"},
      {10, 9, "9"},
      {10, 10, "10"},
      {10, 92, "92"},
      {10, 100, "100"},
      {10, 999'999'999, "999999999"},
      {16, 255, "FF"},
      {16, 256, "100"},
      {2, 5, "101"},
      {2, 1024, "10000000000"},
      {36, 35, "Z"},
      {36, 36, "10"},
      {40, 39, " "},  // digit values from 36 up are spaces
      {40, 40, "10"},
      {40, 1599, "  "},  // 40 * 40 - 1: two digits of value 39
      {255, 254, " "},
      {255, 255, "10"},
  };
  for (const auto& c : cases) {
    // The braces turn the base into an int; a std::uint8_t would be printed as a character.
    EXPECT_EQ(Bytes(NumberToText(c.base, c.value)), c.expected)
        << "base " << int{c.base} << ", value " << c.value;
  }
}

TEST(NumberToText, StaysExactAndDefinedBeyondTheOrdinaryRange) {
  // kMin is the hardest value: its magnitude, 2147483648, is one more than kMax and has no
  // positive 32-bit form.
  const TextCase cases[] = {
      // The weight of a next digit would pass 32 bits here.
      {10, 1'000'000'000, "1000000000"},
      {10, kMax, "2147483647"},
      {16, kMax, "7FFFFFFF"},
      {2, kMax, "1111111111111111111111111111111"},
      {255, kMax, "    "},  // digits 129, 130, 117, 187
      // Negative values carry a minus sign before the magnitude's digits.
      {10, -1, "-1"},
      {10, -42, "-42"},
      {16, -255, "-FF"},
      {10, kMin, "-2147483648"},
      // Bases 0 and 1 have no digits.
      {0, 5, ""},
      {1, 0, ""},
      {1, 12345, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bytes(NumberToText(c.base, c.value)), c.expected)
        << "base " << int{c.base} << ", value " << c.value;
  }
}

TEST(NumberToText, DigitCountGrowsAtEveryPowerOfTheBase) {
  // The counter is an int because a std::uint8_t could never exceed 255 and the loop would not
  // end.
  for (int base = 2; base <= 255; ++base) {
    const auto b = static_cast<std::uint8_t>(base);
    // 64 bits, so that the product in the loop condition can pass kMax without overflowing.
    std::int64_t power = 1;
    std::uint8_t digits = 1;
    // Just below and at each power of the base that fits 32 bits.
    while (power * base <= kMax) {
      power *= base;
      // In base 10 the first turn checks that 9 has one digit and 10 has two.
      ASSERT_EQ(DigitCount(b, static_cast<std::int32_t>(power - 1)), digits) << base;
      ++digits;
      ASSERT_EQ(DigitCount(b, static_cast<std::int32_t>(power)), digits) << base;
      ASSERT_EQ(NumberToText(b, static_cast<std::int32_t>(power)).Length(), digits) << base;
    }
    // The next power would exceed kMax, so kMax has as many digits as the last power reached: 10
    // in base 10, as 1000000000 has.
    EXPECT_EQ(DigitCount(b, kMax), digits) << base;
    EXPECT_EQ(DigitCount(b, 0), 1) << base;
  }
  // The sign is not counted: kMin has 10 digits, though its text is 11 characters long.
  EXPECT_EQ(DigitCount(10, -5), 1);
  EXPECT_EQ(DigitCount(10, kMin), 10);
  EXPECT_EQ(DigitCount(0, 7), 0);
  EXPECT_EQ(DigitCount(1, 7), 0);
}

TEST(NumberToText, IntPowerWrapsAroundWhenThePowerDoesNotFit) {
  struct Case {
    std::uint8_t base, exponent;
    std::int32_t expected;
  };
  // The low 32 bits of the power remain, read as signed. 2^32 leaves none of them set and gives 0;
  // an exponent of 0 gives 1 even for base 0.
  const Case cases[] = {
      {10, 0, 1},
      {0, 0, 1},
      {0, 3, 0},
      {10, 1, 10},
      {10, 9, 1'000'000'000},
      {2, 30, 1 << 30},
      {2, 31, kMin},  // 2^31 wraps to the smallest value
      {2, 32, 0},
      {10, 10, 1'410'065'408},  // 10^10 mod 2^32
      {255, 4, -66'716'671},    // 4,228,250,625 - 2^32
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IntPower(c.base, c.exponent), c.expected) << int{c.base} << "^" << int{c.exponent};
  }
}

}  // namespace
