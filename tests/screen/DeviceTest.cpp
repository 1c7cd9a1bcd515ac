// The screen module's dealings with the machine: the cursor registers, the copy to
// video memory, the video mode, and the shutdown hook.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Cp437.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "screen/Screen.h"
#include "tests/screen/ScreenRows.h"
#include "tests/support/TickStorm.h"

namespace {

using pc::PortWrite;

// ---- SetCursor

class CursorTest : public ::testing::Test {
 protected:
  // Cursor start register as a BIOS would leave it, with bits besides 20h set, so that
  // a write that loses them shows.
  void SetUp() override {
    pc::OutPort(pc::port::kCrtIndex, pc::port::kCrtCursorStart);
    pc::OutPort(pc::port::kCrtData, 0x06);
    host.ClearPortWrites();
  }
  std::uint8_t CursorStart() {
    pc::OutPort(pc::port::kCrtIndex, pc::port::kCrtCursorStart);
    return pc::InPort(pc::port::kCrtData);
  }

  pc::HeadlessHost host;
};

TEST_F(CursorTest, ShowWritesTheStartRegisterThenLowAndHighLocation) {
  SetCursor(true, 40, 12);  // cell 1000 = 3E8h
  const std::vector<PortWrite> expected = {
      {0x3D4, 0x0A}, {0x3D5, 0x06}, {0x3D4, 0x0F}, {0x3D5, 0xE8}, {0x3D4, 0x0E}, {0x3D5, 0x03},
  };
  EXPECT_EQ(host.PortWrites(), expected);
  EXPECT_TRUE(host.CursorVisible());
  EXPECT_EQ(host.CursorOffset(), 1000);
}

TEST_F(CursorTest, HideSetsOnlyTheOffBitAndKeepsThePosition) {
  SetCursor(true, 79, 24);
  host.ClearPortWrites();
  SetCursor(false, 3, 3);
  const std::vector<PortWrite> expected = {{0x3D4, 0x0A}, {0x3D5, 0x26}};
  EXPECT_EQ(host.PortWrites(), expected);
  EXPECT_FALSE(host.CursorVisible());
  EXPECT_EQ(host.CursorOffset(), 1999);
  EXPECT_EQ(CursorStart(), 0x26);

  SetCursor(true, 0, 0);
  EXPECT_TRUE(host.CursorVisible());
  EXPECT_EQ(host.CursorOffset(), 0);
  EXPECT_EQ(CursorStart(), 0x06);
}

// ---- FlushScreen

// A host that notes the interrupt flag whenever the display changes, to see that the
// copy to video memory runs with interrupts disabled.
class FlagWatchingHost final : public pc::Host {
 public:
  FlagWatchingHost() { pc::AttachHost(this); }
  ~FlagWatchingHost() override { pc::AttachHost(nullptr); }
  FlagWatchingHost(const FlagWatchingHost&) = delete;
  FlagWatchingHost& operator=(const FlagWatchingHost&) = delete;

  void DisplayChanged() override { flagsSeen.push_back(pc::InterruptsEnabled()); }
  void WaitForInterrupt() override {}
  void WriteStandardOutput(const std::uint8_t*, std::size_t) override {}
  [[noreturn]] void Exit(std::uint8_t code, const char*) override {
    throw pc::ProgramEnded{code, {}};
  }

  std::vector<bool> flagsSeen;
};

TEST(FlushScreenTest, CopiesWithInterruptsDisabledAndEnablesThem) {
  FlagWatchingHost host;
  InitScreen(100);
  host.flagsSeen.clear();  // the mode switch
  ASSERT_TRUE(pc::InterruptsEnabled());
  FlushScreen();
  EXPECT_EQ(host.flagsSeen, std::vector<bool>{false});
  EXPECT_TRUE(pc::InterruptsEnabled());
  DoneScreen();
}

TEST(FlushScreenTest, CopiesTheWholeBufferToVideoMemory) {
  pc::HeadlessHost host;
  InitScreen(100);
  ClearScreen(' ', 0x07);
  WriteText(0, 0, "Lösungen"_cp437, 0x1E);
  PutCell(79, 24, 0xDB, 0x4F);
  // Not yet on the monitor: drawing never touches video memory.
  EXPECT_EQ(host.CharAt(0, 0), ' ');

  pc::DisableInterrupts();  // as inside the timer interrupt
  FlushScreen();
  EXPECT_TRUE(pc::InterruptsEnabled());

  const std::vector<std::uint8_t> video = host.Video();
  ASSERT_EQ(video.size(), 4000u);
  EXPECT_EQ(std::memcmp(video.data(), ScreenBufferCells(), 4000), 0);
  EXPECT_EQ(host.CharAt(1, 0), 0x94);  // ö
  EXPECT_EQ(host.AttrAt(1, 0), 0x1E);
  EXPECT_EQ(host.CharAt(79, 24), 0xDB);
  EXPECT_EQ(host.AttrAt(79, 24), 0x4F);
  DoneScreen();
}

// ---- InitScreen, the start step and the shutdown hook

// The exit procedure that was in place before the screen's start step; it notes the
// video mode it finds, which tells whether the screen's hook ran before it.
int previousRuns = 0;
std::uint8_t modeSeenByPrevious = 0;

void PreviousExitProcedure() {
  ++previousRuns;
  modeSeenByPrevious = pc::BiosGetVideoMode();
}

TEST(ScreenLifecycle, InitAndDoneSwitchModesAndGiveTheMemoryBack) {
  pc::HeadlessHost host;
  pc::BiosSetVideoMode(0x07);
  const std::size_t heapBefore = pc::HeapInUse();
  InitScreen(100);
  EXPECT_EQ(pc::BiosGetVideoMode(), 3);
  ASSERT_NE(ScreenBufferCells(), nullptr);
  EXPECT_GE(pc::HeapInUse() - heapBefore, 4000u + 100 * 7 * 2);
  EXPECT_TRUE(GetClipVisible());

  DoneScreen();
  EXPECT_EQ(pc::BiosGetVideoMode(), 0x07);
  EXPECT_EQ(pc::HeapInUse(), heapBefore);
  EXPECT_EQ(ScreenBufferCells(), nullptr);
  EXPECT_FALSE(GetClipVisible());

  // A second DoneScreen has nothing to give back and leaves the mode alone.
  pc::BiosSetVideoMode(0x05);
  DoneScreen();
  EXPECT_EQ(pc::BiosGetVideoMode(), 0x05);
  EXPECT_EQ(pc::HeapInUse(), heapBefore);
}

pc::HeapFailure YieldNull(std::size_t) {
  return pc::HeapFailure::ReturnNull;
}

TEST(ScreenLifecycle, InitScreenWithoutMemoryLeavesEverythingAsItWas) {
  pc::HeadlessHost host;
  pc::BiosSetVideoMode(0x07);
  pc::SetHeapErrorHook(YieldNull);
  const std::size_t heapBefore = pc::HeapInUse();
  for (std::size_t room : {std::size_t{0}, std::size_t{100 * sizeof(ClipState)}}) {
    SCOPED_TRACE(room);
    pc::SetHeapLimit(room);  // no room at all, or room for the stack only
    InitScreen(100);
    EXPECT_EQ(ScreenBufferCells(), nullptr);
    EXPECT_FALSE(GetClipVisible());
    EXPECT_EQ(pc::BiosGetVideoMode(), 0x07);
    EXPECT_EQ(pc::HeapInUse(), heapBefore);
  }
  pc::SetHeapErrorHook(nullptr);
}

TEST(ScreenLifecycle, InitScreenWithoutMemoryStopsThroughTheHook) {
  // Before the GUI is installed a failed allocation stops the program; the screen's
  // hook still runs.
  pc::HeadlessHost host;
  pc::BiosSetVideoMode(0x07);
  ScreenStartStep();
  ASSERT_TRUE(pc::DosChangeDirectory("\\"_cp437));
  pc::SetHeapLimit(0);
  try {
    InitScreen(100);
    ADD_FAILURE() << "InitScreen returned without memory";
  } catch (const pc::ProgramEnded& ended) {
    EXPECT_EQ(ended.code, pc::kHeapOverflowCode);
  }
  EXPECT_EQ(pc::BiosGetVideoMode(), 0x07);
  EXPECT_EQ(pc::DosGetCurrentDirectory(), "C:\\DAMEN"_cp437);
}

TEST(ScreenLifecycle, NothingIsDrawnBeforeInitScreen) {
  pc::HeadlessHost host;
  EXPECT_EQ(ScreenBufferCells(), nullptr);
  EXPECT_FALSE(GetClipVisible());
  // All of these must be harmless without a buffer.
  PushClip(0, 0, 25, 80);
  EXPECT_FALSE(GetClipVisible());
  PutCell(0, 0, 'x', 7);
  FillRect(0, 0, 25, 80, 'x', 7);
  ClearClip('x', 7);
  WriteText(0, 0, "x"_cp437, 7);
  ClearScreen('x', 7);
  FlushScreen();
  PopClip();
  EXPECT_EQ(host.CharAt(0, 0), ' ');
}

TEST(ScreenLifecycle, HookRestoresModeAndDirectoryThenChains) {
  pc::HeadlessHost host;
  pc::BiosSetVideoMode(0x07);
  const ShortString startDirectory = pc::DosGetCurrentDirectory();
  pc::SetExitProcedure(PreviousExitProcedure);

  ScreenStartStep();
  InitScreen(100);
  ASSERT_EQ(pc::BiosGetVideoMode(), 3);
  PushClip(10, 5, 3, 20);
  // Wander off: another drive, and another directory on the start drive.
  ASSERT_TRUE(pc::DosSelectDrive('A'));
  ASSERT_TRUE(pc::DosChangeDirectory("\\TEMP"_cp437));
  ASSERT_TRUE(pc::DosChangeDirectory("C:\\SPIELE\\ALT"_cp437));
  ASSERT_EQ(pc::DosGetCurrentDirectory(), "A:\\TEMP"_cp437);

  try {
    pc::EndProgram(0);
  } catch (const pc::ProgramEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  EXPECT_EQ(previousRuns, 1);
  EXPECT_EQ(modeSeenByPrevious, 0x07);
  EXPECT_EQ(pc::BiosGetVideoMode(), 0x07);
  EXPECT_EQ(pc::DosGetCurrentDirectory(), startDirectory);
  EXPECT_EQ(startDirectory, "C:\\DAMEN"_cp437);
  EXPECT_EQ(ScreenBufferCells(), nullptr);
  EXPECT_FALSE(GetClipVisible());  // no drawing into the released buffer
  EXPECT_EQ(pc::GetExitProcedure(), nullptr);
}

TEST(ScreenLifecycle, HookWithoutInitScreenLeavesTheModeAlone) {
  // The program ends before start-up got to InitScreen (no mouse).
  pc::HeadlessHost host;
  pc::BiosSetVideoMode(0x07);
  ScreenStartStep();
  ASSERT_TRUE(pc::DosChangeDirectory("..\\SPIELE"_cp437));
  EXPECT_THROW(pc::EndProgram(0), pc::ProgramEnded);
  EXPECT_EQ(pc::BiosGetVideoMode(), 0x07);
  EXPECT_EQ(pc::DosGetCurrentDirectory(), "C:\\DAMEN"_cp437);
  EXPECT_EQ(pc::GetExitProcedure(), nullptr);
}

// ---- WriteText and the timer interrupt

// A text is written with interrupts disabled: a tick that comes in the middle of it
// (the GUI pass draws and copies the screen from there) sees it whole or not at all.
std::atomic<int> ticksSeen{0};
std::atomic<int> halfWritten{0};

void CheckRowZero() {
  const Cell* row = ScreenBufferCells();
  for (int column = 1; column < 80; ++column) {
    if (row[column].character != row[0].character) {
      halfWritten.fetch_add(1);
      break;
    }
  }
  ticksSeen.fetch_add(1);
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

TEST(UninterruptedWriteText, ATickNeverSeesHalfAText) {
  pc::HeadlessHost host;
  InitScreen(100);
  ShortString as, bs;
  for (int i = 0; i < 80; ++i) {
    as.Append('A');
    bs.Append('B');
  }
  WriteText(0, 0, as, 0x07);
  pc::SetVector(pc::kTimerVector, CheckRowZero);
  // More storms where a slow machine (a sanitizer build, say) took fewer ticks in one.
  for (int storms = 0; storms < 10 && ticksSeen.load() <= 2000; ++storms) {
    test_support::TickStorm storm(20000);
    while (!storm.Done()) {
      WriteText(0, 0, bs, 0x07);
      WriteText(0, 0, as, 0x07);
    }
  }
  EXPECT_GT(ticksSeen.load(), 2000);
  EXPECT_EQ(halfWritten.load(), 0);
}

}  // namespace
