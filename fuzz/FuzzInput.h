#pragma once
// What every fuzz target shares: reading the fuzzer's bytes as numbers, and failing a
// property loudly enough for libFuzzer to keep the input (abort counts as a crash).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

/// The input as a stream; past its end every read gives zeros.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return at_ >= size_; }
  std::size_t Left() const { return size_ - at_; }

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(U16() | std::uint32_t{U16()} << 16); }
  std::uint64_t U64() { return U32() | std::uint64_t{U32()} << 32; }

  /// Up to `count` bytes in place; `got` says how many there were.
  const std::uint8_t* Take(std::size_t count, std::size_t& got) {
    got = count < Left() ? count : Left();
    const std::uint8_t* bytes = data_ + at_;
    at_ += got;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

inline void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

}  // namespace fuzz
