#pragma once
// Numbers as text: the digits of a 32-bit integer in a base from 2 to 255, most
// significant first, without sign, leading zeros or fill characters. The solver writes
// every number it shows this way, in base 10.
//
// Behaviour beyond the ordinary range, chosen so that nothing is undefined:
//   - every value from 0 to 2,147,483,647 gets its exact digits in every base (the
//     weights are worked in 64 bits, so a value whose next power of the base passes
//     32 bits is still right);
//   - a negative value is written as "-" and the digits of its magnitude;
//   - a base of 0 or 1 has no digits: the text is empty and DigitCount is 0;
//   - IntPower wraps around modulo 2^32 when the power does not fit.

#include <array>
#include <cstdint>

#include "platform/CountedString.h"

namespace detail {
constexpr std::array<std::uint8_t, 256> MakeDigitTable() {
  constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = i < 36 ? static_cast<std::uint8_t>(kDigits[i]) : std::uint8_t{' '};
  return table;
}
}  // namespace detail

/// The character for each digit value: 0-9, A-Z for 10 to 35, a space from 36 on.
inline constexpr std::array<std::uint8_t, 256> DigitTable = detail::MakeDigitTable();

/// Digits of `value` in `base`, at least 1 (0 for a base below 2).
std::uint8_t DigitCount(std::uint8_t base, std::int32_t value);

/// `base` raised to `exponent`; 1 for exponent 0. Wraps around when it does not fit.
std::int32_t IntPower(std::uint8_t base, std::uint8_t exponent);

/// The digits of `value` in `base`; see the top of this file for the edge cases.
ShortString NumberToText(std::uint8_t base, std::int32_t value);
