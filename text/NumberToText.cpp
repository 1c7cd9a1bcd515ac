#include "text/NumberToText.h"

namespace {

// Digits of a magnitude; the bound grows in 64 bits so that it cannot overflow.
std::uint8_t MagnitudeDigits(std::uint8_t base, std::int64_t magnitude) {
  std::uint8_t count = 1;
  for (std::int64_t bound = base; magnitude >= bound; bound *= base) ++count;
  return count;
}

}  // namespace

std::uint8_t DigitCount(std::uint8_t base, std::int32_t value) {
  if (base < 2) return 0;
  const std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  return MagnitudeDigits(base, magnitude);
}

std::int32_t IntPower(std::uint8_t base, std::uint8_t exponent) {
  if (exponent == 0) return 1;
  // Unsigned arithmetic gives the two's-complement wrap without undefined behaviour.
  std::uint32_t power = base;
  for (std::uint8_t k = 1; k < exponent; ++k) power *= base;
  return static_cast<std::int32_t>(power);
}

ShortString NumberToText(std::uint8_t base, std::int32_t value) {
  ShortString text;
  if (base < 2) return text;
  std::int64_t magnitude = value;
  if (value < 0) {
    text.Append(std::uint8_t{'-'});
    magnitude = -magnitude;
  }
  const std::uint8_t n = static_cast<std::uint8_t>(MagnitudeDigits(base, magnitude) - 1);
  std::int64_t weight = 1;
  for (std::uint8_t k = 0; k < n; ++k) weight *= base;
  // The leading digit first: d = (value mod (base * weight)) div weight.
  for (int k = n; k >= 0; --k) {
    const auto digit = static_cast<std::size_t>((magnitude % (base * weight)) / weight);
    text.Append(DigitTable[digit]);
    weight /= base;
  }
  return text;
}
