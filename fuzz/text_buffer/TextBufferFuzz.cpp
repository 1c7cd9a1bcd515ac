// The text buffer against a model of its rules, a std::string, after every operation,
// with positions, line numbers and counts from the whole 32-bit range.
//
// Input: the capacity (a byte below 80h: 1 to 128; else two more bytes: 1 to 65,535),
// then operations until the end (operation byte modulo 9): 0 Append, 1 Insert,
// 2 Delete, 3 ReadLine, 4 LineStart, 5 LineEnd, 6 LineLength, 7 LineCount, 8 Append of
// one text many times over. A text is a length byte and that many bytes; a number is
// a selector byte and then either four bytes of any value, a small offset from the
// length, a small value, or two bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/CountedString.h"
#include "platform/Runtime.h"
#include "text/TextBuffer.h"
#include "views/gui_lock/GuiLock.h"

namespace {

using fuzz::Require;

constexpr char kCr = 13;
constexpr std::int32_t kMax = 0x7FFFFFFF;

// ---- the model: the rules, written plainly

struct Model {
  std::string text;
  std::int32_t capacity;

  std::int32_t Length() const { return static_cast<std::int32_t>(text.size()); }

  void Append(const std::string& s) {
    if (Length() + static_cast<std::int32_t>(s.size()) <= capacity) text += s;
  }
  void Insert(std::int32_t position, const std::string& s) {
    if (Length() + static_cast<std::int32_t>(s.size()) > capacity) return;
    position = std::clamp(position, 0, Length());
    text.insert(static_cast<std::size_t>(position), s);
  }
  void Delete(std::int32_t position, std::int32_t count) {
    if (position >= Length() || position < 0 || count <= 0 || count > Length()) return;
    text.erase(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
  }
  std::string ReadLine(std::int32_t& position) const {
    std::string line;
    std::int32_t at = std::max(position, 0);
    for (; at < Length() && text[static_cast<std::size_t>(at)] != kCr; ++at) {
      const char c = text[static_cast<std::size_t>(at)];
      if (c != 0 && line.size() < 255) line += c;
    }
    position = at == kMax ? kMax : at + 1;
    return line;
  }
  // Offsets of the carriage returns, in order.
  std::vector<std::int32_t> Returns() const {
    std::vector<std::int32_t> at;
    for (std::int32_t i = 0; i < Length(); ++i) {
      if (text[static_cast<std::size_t>(i)] == kCr) at.push_back(i);
    }
    return at;
  }
  std::int32_t LineStart(std::int32_t n) const {
    const std::vector<std::int32_t> cr = Returns();
    if (n <= 0) return 0;
    return static_cast<std::size_t>(n) <= cr.size() ? cr[static_cast<std::size_t>(n) - 1] + 1
                                                    : Length();
  }
  std::int32_t LineEnd(std::int32_t n) const {
    const std::vector<std::int32_t> cr = Returns();
    const auto skip = static_cast<std::size_t>(std::max(n, 0));
    return skip < cr.size() ? cr[skip] : Length();
  }
  std::int32_t LineLength(std::int32_t n) const { return LineEnd(n) - LineStart(n); }
  std::int32_t LineCount() const {
    return 1 + static_cast<std::int32_t>(std::count(text.begin(), text.end(), kCr));
  }
};

// ---- reading the input

std::string Text(fuzz::FuzzInput& in) {
  std::size_t got = 0;
  const std::uint8_t* bytes = in.Take(in.Byte(), got);
  return std::string(reinterpret_cast<const char*>(bytes), got);
}

ShortString Short(const std::string& s) {
  return ShortString(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::int32_t Number(fuzz::FuzzInput& in, std::int32_t length) {
  switch (in.Byte() % 4) {
    case 0:
      return static_cast<std::int32_t>(in.U32());
    case 1:
      return length + static_cast<std::int8_t>(in.Byte());
    case 2:
      return static_cast<std::int8_t>(in.Byte());
    default:
      return in.U16();
  }
}

void CheckSame(const TextBuffer& buffer, const Model& model) {
  Require(buffer.capacity == model.capacity, "the capacity stays");
  Require(buffer.length == model.Length(), "the length follows the rules");
  Require(std::memcmp(buffer.data, model.text.data(), model.text.size()) == 0,
          "the text follows the rules");
  Require(GuiLock.load() == 0, "every change gives the GUI lock back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::uint8_t small = in.Byte();
  const std::int32_t capacity = small < 0x80 ? 1 + small : 1 + in.U16() % 65535;
  TextBuffer* buffer = TextBuffer::Init(capacity);
  Require(buffer != nullptr, "a buffer of 1 to 65,535 bytes is made");
  Model model{std::string(), capacity};
  while (!in.Empty()) {
    switch (in.Byte() % 9) {
      case 0: {
        const std::string s = Text(in);
        buffer->Append(Short(s));
        model.Append(s);
        break;
      }
      case 1: {
        const std::int32_t position = Number(in, model.Length());
        const std::string s = Text(in);
        buffer->Insert(position, Short(s));
        model.Insert(position, s);
        break;
      }
      case 2: {
        const std::int32_t position = Number(in, model.Length());
        const std::int32_t count = Number(in, model.Length());
        buffer->Delete(position, count);
        model.Delete(position, count);
        break;
      }
      case 3: {
        std::int32_t position = Number(in, model.Length());
        std::int32_t expected = position;
        const ShortString line = buffer->ReadLine(position);
        const std::string wanted = model.ReadLine(expected);
        Require(position == expected, "ReadLine moves on as the rules say");
        Require(line.Length() == wanted.size() &&
                    std::memcmp(line.Data(), wanted.data(), wanted.size()) == 0,
                "ReadLine reads the line");
        break;
      }
      case 4: {
        const std::int32_t n = Number(in, model.LineCount());
        Require(buffer->LineStart(n) == model.LineStart(n), "LineStart");
        break;
      }
      case 5: {
        const std::int32_t n = Number(in, model.LineCount());
        Require(buffer->LineEnd(n) == model.LineEnd(n), "LineEnd");
        break;
      }
      case 6: {
        const std::int32_t n = Number(in, model.LineCount());
        Require(buffer->LineLength(n) == model.LineLength(n), "LineLength");
        break;
      }
      case 7:
        Require(buffer->LineCount() == model.LineCount(), "LineCount");
        break;
      default: {
        const std::string s = Text(in);
        for (int k = in.Byte(); k > 0; --k) {
          buffer->Append(Short(s));
          model.Append(s);
        }
        break;
      }
    }
    CheckSame(*buffer, model);
  }
  // The program never gives a buffer back; a fuzzer runs millions of them.
  pc::FreeMem(buffer->data, static_cast<std::size_t>(buffer->capacity));
  pc::FreeMem(buffer, sizeof(TextBuffer));
  return 0;
}
