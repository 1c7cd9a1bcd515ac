#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "platform/Runtime.h"
#include "text/TextBuffer.h"
#include "views/gui_lock/GuiLock.h"

namespace {

ShortString Text(const std::string& bytes) {
  return ShortString(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string Bytes(const ShortString& text) {
  return std::string(reinterpret_cast<const char*>(text.Data()), text.Length());
}

std::string Contents(const TextBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data),
                     static_cast<std::size_t>(buffer.length));
}

// The program never gives a buffer back; the tests do, so that the leak checker stays
// quiet.
struct Release {
  void operator()(TextBuffer* buffer) const {
    pc::FreeMem(buffer->data, static_cast<std::size_t>(buffer->capacity));
    pc::FreeMem(buffer, sizeof(TextBuffer));
  }
};
using Buffer = std::unique_ptr<TextBuffer, Release>;

// A buffer of `capacity` bytes holding `bytes` (written straight into the block, so that
// texts longer than one counted string can be set up).
Buffer Filled(std::int32_t capacity, const std::string& bytes) {
  Buffer buffer(TextBuffer::Init(capacity));
  if (buffer == nullptr) throw std::bad_alloc();
  EXPECT_LE(bytes.size(), static_cast<std::size_t>(capacity));
  bytes.copy(reinterpret_cast<char*>(buffer->data), bytes.size());
  buffer->length = static_cast<std::int32_t>(bytes.size());
  return buffer;
}

TEST(TextBufferInit, AcceptsCapacitiesFromOneTo65535) {
  for (const std::int32_t capacity : {1, 2, 255, 65535}) {
    const Buffer buffer(TextBuffer::Init(capacity));
    ASSERT_NE(buffer, nullptr) << capacity;
    EXPECT_EQ(buffer->capacity, capacity);
    EXPECT_EQ(buffer->length, 0);
    EXPECT_NE(buffer->data, nullptr);
  }
  for (const std::int32_t capacity : {0, -1, 65536, 1 << 30}) {
    EXPECT_EQ(TextBuffer::Init(capacity), nullptr) << capacity;
  }
}

TEST(TextBufferInit, GivesEverythingBackWhenMemoryRunsShort) {
  pc::SetHeapErrorHook([](std::size_t) { return pc::HeapFailure::ReturnNull; });
  const std::size_t inUse = pc::HeapInUse();
  // No room for the object; then room for the object but not for its block.
  for (const std::size_t room : {std::size_t{0}, sizeof(TextBuffer), sizeof(TextBuffer) + 99}) {
    pc::SetHeapLimit(room);
    EXPECT_EQ(TextBuffer::Init(100), nullptr) << room;
    EXPECT_EQ(pc::HeapInUse(), inUse) << room;
  }
  pc::SetHeapLimit(sizeof(TextBuffer) + 100);
  const Buffer buffer(TextBuffer::Init(100));
  EXPECT_NE(buffer, nullptr);
  pc::ClearHeapLimit();
  pc::SetHeapErrorHook(nullptr);
}

// Line operations on small texts; "\r" is the only line separator.
TEST(TextBufferLines, ScanFromTheStart) {
  struct Case {
    const char* text;
    std::int32_t lineCount;
    // Results for the lines -1, 0, 1, 2, 3.
    std::int32_t start[5], end[5], lengthOf[5];
  };
  const Case cases[] = {
      {"AB\rCD", 2, {0, 0, 3, 5, 5}, {2, 2, 5, 5, 5}, {2, 2, 2, 0, 0}},
      {"", 1, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"\rX", 2, {0, 0, 1, 2, 2}, {0, 0, 2, 2, 2}, {0, 0, 1, 0, 0}},
      {"AB\r", 2, {0, 0, 3, 3, 3}, {2, 2, 3, 3, 3}, {2, 2, 0, 0, 0}},
      {"\r\r\r", 4, {0, 0, 1, 2, 3}, {0, 0, 1, 2, 3}, {0, 0, 0, 0, 0}},
      {"A\nB\rC", 2, {0, 0, 4, 5, 5}, {3, 3, 5, 5, 5}, {3, 3, 1, 0, 0}},  // LF is no separator
  };
  for (const auto& c : cases) {
    const Buffer buffer = Filled(100, c.text);
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(buffer->LineCount(), c.lineCount);
    for (int i = 0; i < 5; ++i) {
      const int n = i - 1;
      EXPECT_EQ(buffer->LineStart(n), c.start[i]) << "LineStart " << n;
      EXPECT_EQ(buffer->LineEnd(n), c.end[i]) << "LineEnd " << n;
      EXPECT_EQ(buffer->LineLength(n), c.lengthOf[i]) << "LineLength " << n;
    }
  }
}

TEST(TextBufferLines, CountByte0AsPartOfALine) {
  const Buffer buffer = Filled(100, std::string("A\0B\rC", 5));
  EXPECT_EQ(buffer->LineLength(0), 3);
  EXPECT_EQ(buffer->LineEnd(0), 3);
  EXPECT_EQ(buffer->LineStart(1), 4);
}

TEST(TextBufferReadLine, StepsFromLineToLineAndOnePastTheEnd) {
  const Buffer buffer = Filled(100, "AB\rCD");
  std::int32_t position = 0;
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), "AB");
  EXPECT_EQ(position, 3);
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), "CD");
  EXPECT_EQ(position, 6);
  // At or beyond the end: nothing, and the position still moves on by one.
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), "");
  EXPECT_EQ(position, 7);
  position = 5;
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), "");
  EXPECT_EQ(position, 6);
  // From the middle of a line: the rest of it.
  position = 1;
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), "B");
  EXPECT_EQ(position, 3);
}

// Positions the pane never passes still have a defined result, up to the 32-bit limits.
TEST(TextBufferReadLine, TakesEveryPosition) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t from;
    const char* line;
    std::int32_t after;
  };
  const Case cases[] = {
      {kMin, "AB", 3}, {-1, "AB", 3}, {1000, "", 1001}, {kMax - 1, "", kMax}, {kMax, "", kMax},
  };
  const Buffer buffer = Filled(100, "AB\rCD");
  for (const Case& c : cases) {
    std::int32_t position = c.from;
    EXPECT_EQ(Bytes(buffer->ReadLine(position)), c.line) << c.from;
    EXPECT_EQ(position, c.after) << c.from;
  }
}

TEST(TextBufferReadLine, PassesOverByte0AndReadsEmptyLines) {
  const Buffer buffer = Filled(100, std::string("\0A\0\0B\r\r\0", 8));
  std::int32_t position = 0;
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), "AB");
  EXPECT_EQ(position, 6);
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), "");
  EXPECT_EQ(position, 7);
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), "");  // the last line holds only a byte 0
  EXPECT_EQ(position, 9);
}

TEST(TextBufferReadLine, CutsALongLineAt255AndMovesPastAllOfIt) {
  std::string line(300, ' ');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i % 26);
  const Buffer buffer = Filled(1000, line + "\rZ");
  std::int32_t position = 0;
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), line.substr(0, 255));
  EXPECT_EQ(position, 301);
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), "Z");
  EXPECT_EQ(buffer->LineLength(0), 300);
}

TEST(TextBufferReadLine, ReadsANegativePositionFromTheStart) {
  const Buffer buffer = Filled(100, "AB\rCD");
  std::int32_t position = -5;
  EXPECT_EQ(Bytes(buffer->ReadLine(position)), "AB");
  EXPECT_EQ(position, 3);
}

TEST(TextBufferChange, AppendTakesWholeTextsOrNothing) {
  Buffer buffer = Filled(20, "0123456789ABCDE");  // 5 bytes of room
  buffer->Append(Text("abcdefghij"));
  EXPECT_EQ(Contents(*buffer), "0123456789ABCDE");
  buffer->Append(Text("abcdef"));
  EXPECT_EQ(Contents(*buffer), "0123456789ABCDE");
  buffer->Append(Text("abcde"));
  EXPECT_EQ(Contents(*buffer), "0123456789ABCDEabcde");
  EXPECT_EQ(buffer->length, buffer->capacity);
  buffer->Append(Text("x"));
  buffer->Append(Text(""));
  EXPECT_EQ(Contents(*buffer), "0123456789ABCDEabcde");
}

TEST(TextBufferChange, InsertMovesTheTailUpUnharmed) {
  struct Case {
    std::int32_t position;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {0, "xy", "xyABCDEF"},  {1, "xy", "AxyBCDEF"},  {5, "xyz", "ABCDExyzF"},
      {6, "xy", "ABCDEFxy"},  {7, "xy", "ABCDEFxy"},   // beyond the end: at the end
      {1000, "x", "ABCDEFx"}, {-3, "xy", "xyABCDEF"},  // below 0: at the start
      {3, "", "ABCDEF"},      {2, "\r", "AB\rCDEF"},
  };
  for (const auto& c : cases) {
    Buffer buffer = Filled(20, "ABCDEF");
    buffer->Insert(c.position, Text(c.text));
    EXPECT_EQ(Contents(*buffer), c.expected) << c.position << " " << c.text;
  }
}

TEST(TextBufferChange, InsertIntoAFullBufferChangesNothing) {
  Buffer buffer = Filled(8, "ABCDEF");
  buffer->Insert(2, Text("xyz"));
  EXPECT_EQ(Contents(*buffer), "ABCDEF");
  buffer->Insert(2, Text("xy"));
  EXPECT_EQ(Contents(*buffer), "ABxyCDEF");
  buffer->Insert(0, Text("z"));
  EXPECT_EQ(Contents(*buffer), "ABxyCDEF");
}

TEST(TextBufferChange, DeleteWithinTheRulesOnly) {
  struct Case {
    std::int32_t position, count;
    const char* expected;
  };
  const Case cases[] = {
      {2, 2, "ABEF"},   {0, 1, "BCDEF"},  {5, 1, "ABCDE"},   {0, 6, ""},
      {4, 5, "ABCD"},                      // past the end: to the end
      {1, 6, "A"},      {4, 7, "ABCDEF"},  // more than the whole text: nothing
      {6, 1, "ABCDEF"},                    // at the end: nothing
      {9, 1, "ABCDEF"}, {2, 0, "ABCDEF"}, {2, -1, "ABCDEF"}, {-1, 2, "ABCDEF"},
  };
  for (const auto& c : cases) {
    Buffer buffer = Filled(20, "ABCDEF");
    buffer->Delete(c.position, c.count);
    EXPECT_EQ(Contents(*buffer), c.expected) << c.position << ", " << c.count;
  }
}

TEST(TextBufferChange, LeavesTheLockAsFoundAndOnlyNestsAHeldOne) {
  Buffer buffer = Filled(20, "ABCDEF");
  const auto changes = [&] {
    buffer->Append(Text("G"));
    buffer->Append(Text("this does not fit at all"));
    buffer->Insert(0, Text("x"));
    buffer->Insert(0, Text("this does not fit at all"));
    buffer->Delete(0, 1);
    buffer->Delete(100, 1);
  };
  ASSERT_EQ(GuiLock.load(), 0);
  changes();
  EXPECT_EQ(GuiLock.load(), 0);
  LockGui();  // as inside the GUI pass
  changes();
  EXPECT_EQ(GuiLock.load(), 1);
  UnlockGui();
  EXPECT_EQ(Contents(*buffer), "ABCDEFGG");
}

// The line count is kept by the changes rather than scanned: after any sequence of
// them, including changes dropped for want of room and deletions cut at the end, it
// must agree with the carriage returns actually in the text. A text put straight into
// the block (as Filled does) is counted afresh.
TEST(TextBufferLines, CountKeptByTheChangesAgreesWithTheText) {
  std::mt19937 random(1749);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto pieceOf = [&](int maxLength) {
    std::string piece;
    for (int i = 0, n = pick(maxLength + 1); i < n; ++i) piece += "ab\r\r\0"[pick(5)];
    return piece;
  };
  for (const char* start : {"", "A\rB", "\r\r\r"}) {
    Buffer buffer = Filled(64, start);
    for (int step = 0; step < 3000; ++step) {
      switch (pick(3)) {
        case 0:
          buffer->Append(Text(pieceOf(12)));
          break;
        case 1:
          buffer->Insert(pick(buffer->length + 3) - 1, Text(pieceOf(12)));
          break;
        default:
          buffer->Delete(pick(buffer->length + 2) - 1, pick(14) - 1);
          break;
      }
      const std::string text = Contents(*buffer);
      ASSERT_EQ(buffer->LineCount(), 1 + std::count(text.begin(), text.end(), '\r'))
          << "step " << step << " " << testing::PrintToString(text);
      if (step % 500 == 499) {
        // Set from outside, as a test fills the block: the count follows.
        std::string refill = pieceOf(40);
        if (static_cast<std::int32_t>(refill.size()) == buffer->length) refill += 'z';
        refill.copy(reinterpret_cast<char*>(buffer->data), refill.size());
        buffer->length = static_cast<std::int32_t>(refill.size());
        ASSERT_EQ(buffer->LineCount(), 1 + std::count(refill.begin(), refill.end(), '\r'));
      }
    }
  }
}

}  // namespace
