// Colour text memory, the CRT controller's cursor registers, the BIOS video mode and
// the display snapshot the monitor takes.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace {

// Drives the text screen through video memory, the CRT controller's ports and the BIOS mode call,
// then compares what the host and the display snapshot report. Video memory is a run of two-byte
// cells, character then attribute, 80 to a row. A CRT register is reached in two steps, its index
// first and its data second, and WriteCrt and ReadCrt keep that order. The machine sits behind
// free functions, so each test constructs a HeadlessHost before touching it. The last test adds a
// second thread that takes snapshots during writes.
void WriteCrt(std::uint8_t index, std::uint8_t value) {
  pc::OutPort(pc::port::kCrtIndex, index);
  pc::OutPort(pc::port::kCrtData, value);
}

// Selects its register on every call, so it doesn't depend on the index left by an earlier access.
// Used inside an argument of WriteCrt, it finishes before WriteCrt selects its own index.
std::uint8_t ReadCrt(std::uint8_t index) {
  pc::OutPort(pc::port::kCrtIndex, index);
  return pc::InPort(pc::port::kCrtData);
}

TEST(VideoTest, PowerOnScreenIsBlankInLightGreyMode3) {
  pc::HeadlessHost host;
  EXPECT_EQ(pc::BiosGetVideoMode(), 3);
  for (int row = 0; row < pc::kScreenRows; ++row) {
    EXPECT_EQ(host.RowText(row), std::string(80, ' '));
    EXPECT_EQ(host.AttrAt(79, row), 0x07);
  }
  EXPECT_TRUE(host.CursorVisible());
  EXPECT_EQ(host.CursorOffset(), 0);
}

TEST(VideoTest, WritesLandAtTheirOffsetAndAreClippedToTheMemory) {
  pc::HeadlessHost host;
  const std::uint8_t cells[] = {'O', 0x1E, 'K', 0x4F};
  pc::WriteVideoMemory((2 * 80 + 78) * 2, cells, sizeof cells);  // the end of row 2
  EXPECT_EQ(host.CharAt(78, 2), 'O');
  EXPECT_EQ(host.AttrAt(78, 2), 0x1E);
  EXPECT_EQ(host.CharAt(79, 2), 'K');
  EXPECT_EQ(host.AttrAt(79, 2), 0x4F);
  // The next cell in memory after column 79 of row 2, so it shows that the write stopped after
  // four bytes.
  EXPECT_EQ(host.CharAt(0, 3), ' ');

  pc::WriteVideoMemory(pc::kVideoBytes - 2, cells, sizeof cells);  // half beyond the end
  EXPECT_EQ(host.CharAt(79, 24), 'O');
  std::uint8_t back[4] = {};
  pc::ReadVideoMemory(pc::kVideoBytes - 2, back, 4);
  EXPECT_EQ(back[0], 'O');
  // The read past the end still fills the caller's buffer: back[2] was 0 before the call.
  EXPECT_EQ(back[2], 0xFF);  // not decoded: open bus
  EXPECT_GE(host.DisplayChanges(), 2);
}

TEST(VideoTest, ScreenUtf8ShowsTheCodePageGlyphs) {
  pc::HeadlessHost host;
  const std::uint8_t cells[] = {0xC9, 0x07, 0x81, 0x07, 0x01, 0x07, 0x00, 0x07};
  pc::WriteVideoMemory(0, cells, sizeof cells);
  const std::string screen = host.ScreenUtf8();
  // rfind with position 0 tests for a prefix. The fourth cell holds 0x00 and must come out as a
  // space.
  EXPECT_EQ(screen.rfind("╔ü☺ ", 0), 0u);
  std::size_t lines = 0;
  for (char ch : screen) lines += ch == '\n';
  // Every row ends in a newline, the last one included.
  EXPECT_EQ(lines, 25u);
}

TEST(VideoTest, CursorRegistersShowAndPlaceTheCursor) {
  pc::HeadlessHost host;
  // Reads the register first and changes one bit, because the same register also holds the
  // cursor's first scan line.
  WriteCrt(pc::port::kCrtCursorStart, ReadCrt(pc::port::kCrtCursorStart) | pc::port::kCursorOffBit);
  EXPECT_FALSE(host.CursorVisible());
  // 24 * 80 + 79 = 1999 = 0x07CF, so the low register gets 0xCF and the high one 0x07. The offset
  // counts cells, not bytes.
  const std::uint16_t cell = 24 * 80 + 79;
  WriteCrt(pc::port::kCrtCursorLow, cell & 0xFF);
  WriteCrt(pc::port::kCrtCursorHigh, cell >> 8);
  EXPECT_EQ(host.CursorOffset(), cell);
  EXPECT_EQ(ReadCrt(pc::port::kCrtCursorHigh), cell >> 8);
  WriteCrt(pc::port::kCrtCursorStart,
           ReadCrt(pc::port::kCrtCursorStart) & ~pc::port::kCursorOffBit);
  EXPECT_TRUE(host.CursorVisible());
  EXPECT_EQ(ReadCrt(pc::port::kCrtCursorStart), 0x06);  // the shape survived both changes
}

// request is the value handed to the BIOS, mode the one it must report afterwards; they differ
// when the request carries the keep-memory bit.
struct ModeCase {
  const char* name;
  std::uint8_t request;
  std::uint8_t mode;
  bool clears;
};
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class VideoModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(VideoModeTest, SettingAModeClearsTheScreenAndResetsTheCursor) {
  const ModeCase& c = GetParam();
  pc::HeadlessHost host;
  // 0x4E differs from both the blank character and the attribute 0x07, so either byte of a cell
  // shows whether it was cleared.
  std::vector<std::uint8_t> pattern(pc::kVideoBytes, 0x4E);
  pc::WriteVideoMemory(0, pattern.data(), pc::kVideoBytes);
  // 0x26 is shape 0x06 with the cursor-off bit, and 0x50 below moves the cursor to cell 80, so the
  // mode set has both to undo.
  WriteCrt(pc::port::kCrtCursorStart, 0x26);
  WriteCrt(pc::port::kCrtCursorLow, 0x50);
  pc::BiosSetVideoMode(c.request);
  EXPECT_EQ(pc::BiosGetVideoMode(), c.mode);
  EXPECT_EQ(host.CharAt(40, 12), c.clears ? ' ' : 0x4E);
  EXPECT_EQ(host.AttrAt(40, 12), c.clears ? 0x07 : 0x4E);
  // Holds for KeepMemory too: keeping the cells doesn't keep the cursor.
  EXPECT_TRUE(host.CursorVisible());
  EXPECT_EQ(host.CursorOffset(), 0);
}

// 0x83 is mode 0x03 with bit 7 set, which asks the BIOS to leave video memory alone and is not
// part of the reported mode.
INSTANTIATE_TEST_SUITE_P(Modes, VideoModeTest,
                         ::testing::Values(ModeCase{"Text3", 0x03, 0x03, true},
                                           ModeCase{"Mono7", 0x07, 0x07, true},
                                           ModeCase{"KeepMemory", 0x83, 0x03, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(DisplaySnapshotTest, HoldsMemoryCursorModeAndAdvancingGeneration) {
  pc::HeadlessHost host;
  pc::DisplaySnapshot first{};
  pc::TakeDisplaySnapshot(first);
  const std::uint8_t cell[] = {'X', 0x70};
  pc::WriteVideoMemory(2, cell, 2);
  // Only the low register is written; the high one is still 0 from power-on, so the offset is 81.
  WriteCrt(pc::port::kCrtCursorLow, 81);
  pc::DisplaySnapshot second{};
  pc::TakeDisplaySnapshot(second);
  EXPECT_EQ(second.cells[2], 'X');
  EXPECT_EQ(second.cells[3], 0x70);
  EXPECT_EQ(second.cursorOffset, 81);
  EXPECT_TRUE(second.cursorVisible);
  EXPECT_EQ(second.videoMode, 3);
  EXPECT_GT(second.generation, first.generation);
  pc::DisplaySnapshot third{};
  pc::TakeDisplaySnapshot(third);
  EXPECT_EQ(third.generation, second.generation);  // nothing changed in between
}

// The cursor's shape reaches the monitor: both scan-line registers, without the blink
// bits of the start register, and a change of either one counts as a display change.
TEST(DisplaySnapshotTest, HoldsTheCursorScanLines) {
  pc::HeadlessHost host;
  pc::DisplaySnapshot before{};
  pc::TakeDisplaySnapshot(before);
  EXPECT_EQ(before.cursorStart, 6);  // the power-on underline
  EXPECT_EQ(before.cursorEnd, 7);
  WriteCrt(0x0B, 0x03);
  pc::DisplaySnapshot ended{};
  pc::TakeDisplaySnapshot(ended);
  EXPECT_EQ(ended.cursorEnd, 3);
  EXPECT_GT(ended.generation, before.generation);
  EXPECT_EQ(host.DisplayChanges(), 1);
  WriteCrt(pc::port::kCrtCursorStart, 0x41);
  pc::DisplaySnapshot started{};
  pc::TakeDisplaySnapshot(started);
  EXPECT_EQ(started.cursorStart, 1);
  EXPECT_TRUE(started.cursorVisible);
}

// The display thread snapshots while the main thread rewrites the whole screen with
// two alternating patterns: a snapshot is always one pattern, never a mix.
TEST(DisplaySnapshotTest, ConsistentUnderAConcurrentWriter) {
  pc::HeadlessHost host;
  std::array<std::vector<std::uint8_t>, 2> patterns{
      std::vector<std::uint8_t>(pc::kVideoBytes, 0x11),
      std::vector<std::uint8_t>(pc::kVideoBytes, 0xEE)};
  // Done before the thread starts, as a snapshot of the blank power-on screen would count as
  // mixed.
  pc::WriteVideoMemory(0, patterns[0].data(), pc::kVideoBytes);

  std::atomic<bool> done{false};
  std::atomic<int> snapshots{0};
  std::atomic<int> mixed{0};
  std::thread monitor([&] {
    auto snapshot = std::make_unique<pc::DisplaySnapshot>();
    while (!done.load()) {
      pc::TakeDisplaySnapshot(*snapshot);
      const std::uint8_t first = snapshot->cells[0];
      bool one = first == 0x11 || first == 0xEE;
      // Stops at the first byte that differs from cells[0], which is itself already known to be
      // 0x11 or 0xEE.
      for (int i = 1; i < pc::kVideoBytes && one; ++i) one = snapshot->cells[i] == first;
      if (!one) mixed.fetch_add(1);
      snapshots.fetch_add(1);
    }
  });
  for (int i = 0; i < 20000; ++i) {
    pc::WriteVideoMemory(0, patterns[i % 2].data(), pc::kVideoBytes);
    // True for i = 7, 15, 23 and so on, 20000 / 8 = 2500 times. Each wait lasts until the snapshot
    // count has risen, which gives the lower bound checked at the end.
    if (i % 8 == 7) {
      // Let the monitor get one snapshot through now and then; the writes in between
      // overlap its attempts.
      const int seen = snapshots.load();
      while (snapshots.load() == seen) std::this_thread::yield();
    }
  }
  done.store(true);
  // The thread uses these locals by reference, so it must end before they do, and the counters are
  // final only after the join.
  monitor.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_GE(snapshots.load(), 2500);
}

}  // namespace
