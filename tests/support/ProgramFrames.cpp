#include "tests/support/ProgramFrames.h"

#include <cstring>

#include "app/Shell.h"
#include "hosts/headless/HeadlessHost.h"
#include "solver/MainProcedure.h"

namespace program_frames {
namespace {

constexpr int kPassTicks = 101;  // the solver's pass period is 100 reloads, plus one
constexpr int kFramesPerSequence = 12;
constexpr int kPaneRows = 22;

constexpr std::uint8_t kPageDown = 0x51;  // all with the E0 prefix
constexpr std::uint8_t kPageUp = 0x49;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kUp = 0x48;

struct Done {};

pc::term::TextFrame Snapshot(const pc::HeadlessHost& host) {
  pc::term::TextFrame frame;
  const std::vector<std::uint8_t> video = host.Video();
  std::memcpy(frame.cells, video.data(), sizeof frame.cells);
  frame.cursorVisible = host.CursorVisible();
  frame.cursorOffset = host.CursorOffset();
  return frame;
}

bool Same(const pc::term::TextFrame& a, const pc::term::TextFrame& b) {
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.cursorVisible == b.cursorVisible &&
         a.cursorOffset == b.cursorOffset;
}

// Presses a key and runs passes until the screen has changed (the blink may change it
// in a pass of its own; the key's pass is what counts).
void Press(pc::HeadlessHost& host, std::uint8_t make) {
  host.Type({0xE0, make, 0xE0, static_cast<std::uint8_t>(make | 0x80)});
  host.Tick(kPassTicks);
}

ProgramFrames Record() {
  ProgramFrames frames;
  pc::HeadlessHost host;
  StartProgram();
  int step = 0;
  host.onWait = [&] {
    // The search is complete when the main loop first waits. A few passes paint it.
    if (step++ == 0) {
      host.Tick(4 * kPassTicks);
      frames.pageDown.push_back(Snapshot(host));
      for (int k = 1; k < kFramesPerSequence; ++k) {
        Press(host, kPageDown);
        frames.pageDown.push_back(Snapshot(host));
      }
      frames.pageUp.push_back(frames.pageDown.back());
      for (int k = 1; k < kFramesPerSequence; ++k) {
        Press(host, kPageUp);
        frames.pageUp.push_back(Snapshot(host));
      }
      // Down until the cursor stands on the pane's last row, then every Down scrolls.
      for (int k = 0; k < kPaneRows; ++k) Press(host, kDown);
      frames.lineScroll.push_back(Snapshot(host));
      for (int k = 1; k < kFramesPerSequence; ++k) {
        Press(host, kDown);
        frames.lineScroll.push_back(Snapshot(host));
      }
      for (int k = 0; k < kPaneRows; ++k) Press(host, kUp);
      frames.lineScrollUp.push_back(Snapshot(host));
      for (int k = 1; k < kFramesPerSequence; ++k) {
        Press(host, kUp);
        frames.lineScrollUp.push_back(Snapshot(host));
      }
      frames.blink.push_back(Snapshot(host));
      while (frames.blink.size() < kFramesPerSequence) {
        host.Tick(kPassTicks);
        if (!Same(Snapshot(host), frames.blink.back())) frames.blink.push_back(Snapshot(host));
      }
      throw Done{};
    }
  };
  try {
    MainProcedure();
  } catch (const Done&) {
  }
  return frames;
}

}  // namespace

const ProgramFrames& Recorded() {
  static const ProgramFrames frames = Record();
  return frames;
}

}  // namespace program_frames
