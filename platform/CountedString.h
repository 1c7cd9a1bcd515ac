#pragma once
// Counted strings: a length byte and a fixed block of characters, never on the heap,
// so they can be built and copied inside interrupt handlers. Characters are code page
// 437 bytes. Every operation that would pass the capacity cuts the text silently.

#include <algorithm>
#include <cstddef>
#include <cstdint>

template <std::size_t Capacity>
class CountedString {
  static_assert(Capacity >= 1 && Capacity <= 255, "a counted string holds at most 255 characters");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr CountedString() = default;

  /// The first `count` bytes of `bytes`, cut to the capacity.
  constexpr CountedString(const std::uint8_t* bytes, std::size_t count) { Append(bytes, count); }

  /// Any other counted string, cut to this one's capacity.
  template <std::size_t Other>
  constexpr CountedString(const CountedString<Other>& other) {  // NOLINT: implicit on purpose
    Append(other.Data(), other.Length());
  }

  constexpr std::size_t Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  constexpr const std::uint8_t* Data() const { return chars_; }
  constexpr std::uint8_t operator[](std::size_t i) const { return chars_[i]; }

  constexpr void Clear() { length_ = 0; }

  /// Keeps the first `count` characters (no change when the text is shorter).
  constexpr void Truncate(std::size_t count) {
    if (count < length_) length_ = static_cast<std::uint8_t>(count);
  }

  constexpr CountedString& Append(const std::uint8_t* bytes, std::size_t count) {
    const std::size_t room = Capacity - length_;
    const std::size_t n = std::min(count, room);
    for (std::size_t i = 0; i < n; ++i) chars_[length_ + i] = bytes[i];
    length_ = static_cast<std::uint8_t>(length_ + n);
    return *this;
  }
  constexpr CountedString& Append(std::uint8_t ch) { return Append(&ch, 1); }
  template <std::size_t Other>
  constexpr CountedString& Append(const CountedString<Other>& other) {
    return Append(other.Data(), other.Length());
  }
  template <std::size_t Other>
  constexpr CountedString& operator+=(const CountedString<Other>& other) {
    return Append(other);
  }
  constexpr CountedString& operator+=(std::uint8_t ch) { return Append(ch); }

  /// The characters from `position` on, at most `count` of them.
  constexpr CountedString Substring(std::size_t position, std::size_t count = Capacity) const {
    CountedString result;
    if (position < length_) result.Append(chars_ + position, std::min(count, length_ - position));
    return result;
  }

  template <std::size_t Other>
  constexpr bool operator==(const CountedString<Other>& other) const {
    if (length_ != other.Length()) return false;
    for (std::size_t i = 0; i < length_; ++i)
      if (chars_[i] != other[i]) return false;
    return true;
  }

 private:
  std::uint8_t length_ = 0;
  std::uint8_t chars_[Capacity] = {};
};

template <std::size_t A, std::size_t B>
constexpr CountedString<255> operator+(const CountedString<A>& a, const CountedString<B>& b) {
  CountedString<255> result(a);
  result.Append(b);
  return result;
}

/// The string type of the system's interfaces: up to 255 characters.
using ShortString = CountedString<255>;
