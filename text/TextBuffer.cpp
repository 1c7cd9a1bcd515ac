#include "text/TextBuffer.h"

#include <cstring>
#include <limits>
#include <new>

#include "platform/Runtime.h"
#include "views/gui_lock/GuiLock.h"

namespace {

constexpr std::uint8_t kCarriageReturn = 13;

std::int32_t CountReturns(const std::uint8_t* bytes, std::int32_t count) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < count; ++i) n += bytes[i] == kCarriageReturn;
  return n;
}

}  // namespace

TextBuffer* TextBuffer::Init(std::int32_t capacity) {
  if (capacity < 1 || capacity > kMaxCapacity) return nullptr;
  void* object = pc::GetMem(sizeof(TextBuffer));
  if (object == nullptr) return nullptr;
  auto* block = static_cast<std::uint8_t*>(pc::GetMem(static_cast<std::size_t>(capacity)));
  if (block == nullptr) {
    pc::FreeMem(object, sizeof(TextBuffer));
    return nullptr;
  }
  auto* buffer = ::new (object) TextBuffer();
  buffer->data = block;
  buffer->capacity = capacity;
  buffer->length = 0;
  return buffer;
}

void TextBuffer::Append(const ShortString& text) {
  const auto count = static_cast<std::int32_t>(text.Length());
  if (length + count > capacity) return;
  LockGui();
  SyncReturns();
  std::memcpy(data + length, text.Data(), static_cast<std::size_t>(count));
  length += count;
  returns_ += CountReturns(text.Data(), count);
  countedLength_ = length;
  UnlockGui();
}

void TextBuffer::Insert(std::int32_t position, const ShortString& text) {
  const auto count = static_cast<std::int32_t>(text.Length());
  if (length + count > capacity) return;
  LockGui();
  SyncReturns();
  if (position > length) position = length;
  if (position < 0) position = 0;
  // memmove copies as if from the top down when the ranges overlap upwards.
  std::memmove(data + position + count, data + position,
               static_cast<std::size_t>(length - position));
  std::memcpy(data + position, text.Data(), static_cast<std::size_t>(count));
  length += count;
  returns_ += CountReturns(text.Data(), count);
  countedLength_ = length;
  UnlockGui();
}

void TextBuffer::Delete(std::int32_t position, std::int32_t count) {
  if (position >= length || position < 0 || count <= 0 || count > length) return;
  LockGui();
  SyncReturns();
  if (position + count > length) count = length - position;
  returns_ -= CountReturns(data + position, count);
  std::memmove(data + position, data + position + count,
               static_cast<std::size_t>(length - position - count));
  length -= count;
  countedLength_ = length;
  UnlockGui();
}

ShortString TextBuffer::ReadLine(std::int32_t& position) const {
  ShortString result;
  std::int32_t at = position < 0 ? 0 : position;
  while (at < length && data[at] != kCarriageReturn) {
    // Past 255 characters Append cuts the rest of the line.
    if (data[at] != 0) result.Append(data[at]);
    ++at;
  }
  // One past the stopping point, except that the largest position stays where it is.
  position = at == std::numeric_limits<std::int32_t>::max() ? at : at + 1;
  return result;
}

std::int32_t TextBuffer::LineStart(std::int32_t n) const {
  if (n <= 0) return 0;
  std::int32_t found = 0;
  for (std::int32_t at = 0; at < length; ++at) {
    if (data[at] == kCarriageReturn && ++found == n) return at + 1;
  }
  return length;
}

std::int32_t TextBuffer::LineEnd(std::int32_t n) const {
  std::int32_t skip = n < 0 ? 0 : n;
  for (std::int32_t at = 0; at < length; ++at) {
    if (data[at] == kCarriageReturn) {
      if (skip == 0) return at;
      --skip;
    }
  }
  return length;
}

std::int32_t TextBuffer::LineLength(std::int32_t n) const {
  const std::int32_t start = LineStart(n);
  std::int32_t at = start;
  while (at < length && data[at] != kCarriageReturn) ++at;
  // Beyond the last line LineStart gives length, so the count is 0 there too.
  return at - start;
}

std::int32_t TextBuffer::LineCount() const {
  // Read-only: the pass may ask in the middle of a foreground read, so only the changes
  // (which hold the GUI lock) write the count.
  if (countedLength_ == length) return 1 + returns_;
  return 1 + CountReturns(data, length);
}

void TextBuffer::SyncReturns() {
  if (countedLength_ == length) return;
  returns_ = CountReturns(data, length);
  countedLength_ = length;
}
