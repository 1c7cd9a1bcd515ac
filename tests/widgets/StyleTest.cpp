#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Runtime.h"
#include "widgets/Style.h"

namespace {

using ::testing::ElementsAreArray;

// The style lives until the program ends, as in the program; keeping it reachable here
// tells the leak checker so.
Style* NewStyle() {
  static Style* kept = nullptr;
  kept = Style::Init();
  return kept;
}

/// Reads from a fixed byte sequence, writes into a vector up to a capacity, and counts
/// every transfer attempted.
class MemoryStream : public pc::ByteStream {
 public:
  explicit MemoryStream(std::vector<std::uint8_t> input = {}, std::size_t writeCapacity = 1000)
      : input_(std::move(input)), writeCapacity_(writeCapacity) {}

  bool ReadByte(std::uint8_t& byte) override {
    ++reads;
    if (readPos_ >= input_.size()) {
      Fail(Error::EndOfData);
      return false;
    }
    byte = input_[readPos_++];
    return true;
  }
  bool WriteByte(std::uint8_t byte) override {
    ++writes;
    if (output.size() >= writeCapacity_) {
      Fail(Error::WriteFailure);
      return false;
    }
    output.push_back(byte);
    return true;
  }

  std::vector<std::uint8_t> output;
  int reads = 0;
  int writes = 0;

 private:
  std::vector<std::uint8_t> input_;
  std::size_t readPos_ = 0;
  std::size_t writeCapacity_;
};

/// The entry byte behind each offset of the stored form, written out from the layout
/// table rather than from the code under test.
std::vector<std::uint8_t*> StoredOrder(Style& s) {
  std::vector<std::uint8_t*> order;
  auto add = [&](std::uint8_t& b) { order.push_back(&b); };
  auto track = [&](TrackStyle& t) {
    for (int i : {0, 1, 4, 5, 2, 3, 6, 7}) add(t[i]);
  };
  auto bar = [&](ScrollBarStyle& b) {
    track(b.track);
    for (int i : {8, 12, 9, 13, 10, 14, 11, 15}) add(b[i]);
  };
  add(s.desktopEntry[0]);
  add(s.desktopEntry[1]);
  for (int i = 0; i < 3; ++i) add(s.frameEntry[i]);
  for (int i = 0; i < 3; ++i) add(s.paneEntry[i]);
  for (int i = 16; i < 22; ++i) add(s.windowEntry[i]);  // frame, then pane
  bar(s.windowEntry.scrollBar);
  add(s.statusEntry[0]);
  track(s.trackEntry);
  bar(s.scrollBarEntry);
  for (int i = 16; i < 19; ++i) add(s.barPaneEntry[i]);
  bar(s.barPaneEntry.scrollBar);
  for (int i = 0; i < 6; ++i) add(s.sixByteEntry[i]);
  add(s.pairEntryA[1]);
  add(s.pairEntryA[0]);
  add(s.pairEntryB[1]);
  add(s.pairEntryB[0]);
  for (int i = 0; i < 14; ++i) add(s.checkMarkEntry[i]);
  return order;
}

const std::vector<std::uint8_t> kDefaultStored = {
    0xB1, 0x01,                                      // desktop
    0x1E, 0x1E, 0x17,                                // frame
    0x1E, 0x4E, 0x70,                                // pane
    0x1E, 0x1E, 0x17, 0x1E, 0x4E, 0x70,              // window: frame, pane
    0xB0, 0xB0, 0x01, 0x0E, 0xB0, 0xB0, 0x01, 0x0E,  // window: track
    0x18, 0x01, 0x19, 0x01, 0x1B, 0x01, 0x1A, 0x01,  // window: arrows
    0x1E,                                            // status
    0xB0, 0xB0, 0x01, 0x0E, 0xB0, 0xB0, 0x01, 0x0E,  // track
    0xB0, 0xB0, 0x01, 0x0E, 0xB0, 0xB0, 0x01, 0x0E,  // scroll bar: track
    0x18, 0x01, 0x19, 0x01, 0x1B, 0x01, 0x1A, 0x01,  // scroll bar: arrows
    0x1E, 0x4E, 0x70,                                // bar pane: pane
    0xB0, 0xB0, 0x01, 0x0E, 0xB0, 0xB0, 0x01, 0x0E,  // bar pane: track
    0x18, 0x01, 0x19, 0x01, 0x1B, 0x01, 0x1A, 0x01,  // bar pane: arrows
    0xDF, 0xDC, 0x20, 0x10, 0x10, 0x20,              // six bytes
    0x11, 0x44, 0x11, 0x44,                          // pairs, byte 1 first
    0x5B, 0x20, 0x5D, 0x5B, 0xFB, 0x5D,              // check marks
    0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E,
};

// A value for every offset that differs from that offset's default.
std::vector<std::uint8_t> ChangedBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i)
    bytes.push_back(static_cast<std::uint8_t>(kDefaultStored[i] ^ (0x55 + i)));
  return bytes;
}

TEST(StyleTest, DefaultsAreTheLookOfTheProgram) {
  Style* style = NewStyle();
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->desktopEntry[0], 0xB1);
  EXPECT_EQ(style->statusEntry[0], 0x1E);
  // Window entry: bars, frame, pane in that order of bytes.
  EXPECT_EQ(style->windowEntry[0], 0xB0);
  EXPECT_EQ(style->windowEntry[8], 0x18);
  EXPECT_EQ(style->windowEntry[11], 0x1A);
  EXPECT_EQ(style->windowEntry[18], 0x17);
  EXPECT_EQ(style->windowEntry[19], 0x1E);
  EXPECT_EQ(style->windowEntry[20], 0x4E);
  EXPECT_EQ(style->windowEntry[21], 0x70);
  EXPECT_EQ(style->checkMarkEntry[4], 0xFB);
}

TEST(StyleTest, StoreAfterInitWritesTheNinetyEightDefaultBytes) {
  Style* style = NewStyle();
  MemoryStream stream;
  style->Store(stream);
  EXPECT_EQ(stream.writes, Style::kStoredSize);
  EXPECT_THAT(stream.output, ElementsAreArray(kDefaultStored));
  EXPECT_EQ(stream.GetError(), pc::ByteStream::Error::None);
}

TEST(StyleTest, LoadPutsEveryStoredByteIntoItsEntryAndStoreGivesItBack) {
  Style* style = NewStyle();
  const std::vector<std::uint8_t> input = ChangedBytes(Style::kStoredSize);
  MemoryStream in(input);
  style->Load(in);
  EXPECT_EQ(in.reads, Style::kStoredSize);
  EXPECT_EQ(in.GetError(), pc::ByteStream::Error::None);

  const std::vector<std::uint8_t*> order = StoredOrder(*style);
  ASSERT_EQ(order.size(), 98u);
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(*order[i], input[i]) << "stored offset " << i;

  MemoryStream out;
  style->Store(out);
  EXPECT_THAT(out.output, ElementsAreArray(input));
}

TEST(StyleTest, ShortStreamFillsOnlyTheFirstBytesAndReportsEndOfData) {
  Style* style = NewStyle();
  const std::vector<std::uint8_t> input = ChangedBytes(40);
  MemoryStream in(input);
  style->Load(in);
  EXPECT_EQ(in.reads, Style::kStoredSize);  // every transfer is still attempted
  EXPECT_EQ(in.GetError(), pc::ByteStream::Error::EndOfData);

  const std::vector<std::uint8_t*> order = StoredOrder(*style);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint8_t expected = i < 40 ? input[i] : kDefaultStored[i];
    EXPECT_EQ(*order[i], expected) << "stored offset " << i;
  }
}

TEST(StyleTest, FailingWriteStillAttemptsEveryByte) {
  Style* style = NewStyle();
  MemoryStream out({}, 10);
  style->Store(out);
  EXPECT_EQ(out.writes, Style::kStoredSize);
  EXPECT_EQ(out.GetError(), pc::ByteStream::Error::WriteFailure);
  EXPECT_THAT(out.output, ElementsAreArray(kDefaultStored.begin(), kDefaultStored.begin() + 10));
}

TEST(StyleTest, SetDefaultsUndoesALoad) {
  Style* style = NewStyle();
  MemoryStream in(ChangedBytes(Style::kStoredSize));
  style->Load(in);
  style->SetDefaults();
  MemoryStream out;
  style->Store(out);
  EXPECT_THAT(out.output, ElementsAreArray(kDefaultStored));
}

}  // namespace
