// Bytes and time to turn frames into terminal output.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "hosts/terminal/FrameEncoder.h"
#include "tests/support/ProgramFrames.h"

namespace {

using pc::term::ColourMode;
using pc::term::FrameEncoder;
using pc::term::TextFrame;

// A desktop-like screen: a status row, a double frame with a title, text inside, and a
// scroll bar of shade characters; a handful of attributes.
TextFrame BoxFrame() {
  TextFrame f;
  // A cell is two bytes, character then attribute, row after row: column 40 of row 12 is cell
  // 1000, bytes 2000 and 2001.
  const auto put = [&f](int column, int row, std::uint8_t ch, std::uint8_t attr) {
    f.cells[(row * 80 + column) * 2] = ch;
    f.cells[(row * 80 + column) * 2 + 1] = attr;
  };
  // The literal has 17 characters and its closing zero, so c % 18 stays inside the array, and
  // columns 17, 35, 53 and 71 get code 0.
  for (int c = 0; c < 80; ++c)
    put(c, 0, static_cast<std::uint8_t>("Suche l\x84uft: 42 %"[c % 18]), 0x70);
  for (int r = 1; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      // Later tests override earlier ones, so their order matters: the side lines replace the ends
      // of the horizontal edges, then the corners replace those.
      std::uint8_t ch = ' ';
      std::uint8_t attr = 0x1F;
      if (r == 1 || r == 24) ch = 0xCD;
      if (c == 0 || c == 79) ch = 0xBA;
      if (r == 1 && c == 0) ch = 0xC9;
      if (r == 1 && c == 79) ch = 0xBB;
      if (r == 24 && c == 0) ch = 0xC8;
      if (r == 24 && c == 79) ch = 0xBC;
      if (c == 78 && r > 1 && r < 24) {
        ch = r == 5 ? 0xDB : 0xB1;
        attr = 0x13;
      }
      // Text fills rows 3 to 22, columns 2 to 59, with every third row blank. Row 4 alternates
      // full blocks and spaces; row 5 runs through the letters, 'c' at column 2.
      if (r > 2 && r < 23 && c > 1 && c < 60 && (r % 3) != 0)
        ch = static_cast<std::uint8_t>(r % 3 == 1 ? (c % 2 ? 0xDB : ' ') : 'a' + c % 26);
      put(c, r, ch, attr);
    }
  }
  f.cursorVisible = true;
  f.cursorOffset = 3 * 80 + 2;
  return f;
}

// The worst case for size: every cell a three-byte box-drawing character, the colours
// changing every 16 cells.
TextFrame AllBoxDrawingFrame() {
  TextFrame f;
  for (int i = 0; i < 2000; ++i) {
    f.cells[i * 2] = static_cast<std::uint8_t>(0xB3 + i % 43);  // B3h..DDh: lines and blocks
    // Steps through 1Fh, 2Fh, 3Fh and 4Fh, so the blink bit stays clear. i runs on across rows:
    // row 1 starts at i = 80, and 80 / 16 % 4 = 1 gives 2Fh.
    f.cells[i * 2 + 1] = static_cast<std::uint8_t>(0x1F + (i / 16) % 4 * 0x10);
  }
  return f;
}

void RunFull(benchmark::State& state, const TextFrame& frame) {
  // The argument is cast straight to ColourMode, so the numbers given at registration must match
  // its enumerators.
  const auto mode = static_cast<ColourMode>(state.range(0));
  std::vector<std::uint8_t> out;
  out.reserve(64 * 1024);
  for (auto _ : state) {
    // A new encoder in each iteration has no earlier frame to compare with, so it has to write the
    // whole screen; its construction is timed too.
    FrameEncoder encoder(mode);
    out.clear();
    encoder.Encode(frame, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_FullFrame(benchmark::State& state) {
  RunFull(state, BoxFrame());
}
BENCHMARK(BM_FullFrame)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

void BM_FullFrameAllBoxDrawing(benchmark::State& state) {
  RunFull(state, AllBoxDrawingFrame());
}
BENCHMARK(BM_FullFrameAllBoxDrawing)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

// Alternates two frames that differ in the given cells, so every Encode has work.
void RunDiff(benchmark::State& state, int firstCell, int cellCount, bool newAttribute) {
  TextFrame a = BoxFrame();
  TextFrame b = a;
  for (int i = firstCell; i < firstCell + cellCount; ++i) {
    // Has to differ from the box frame's cell. The only capital there is the S of the status row,
    // so a cell below that row is sure to change.
    b.cells[i * 2] = static_cast<std::uint8_t>('A' + i % 26);
    if (newAttribute) b.cells[i * 2 + 1] = 0x4E;
  }
  FrameEncoder encoder(ColourMode::TrueColour);
  std::vector<std::uint8_t> out;
  out.reserve(64 * 1024);
  // Gives the encoder its starting frame, untimed. flip is false at first, so the first timed
  // frame is b.
  encoder.Encode(a, out);
  std::size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    out.clear();
    encoder.Encode(flip ? a : b, out);
    flip = !flip;
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_OneCellChanged(benchmark::State& state) {
  RunDiff(state, 12 * 80 + 40, 1, false);
}
BENCHMARK(BM_OneCellChanged);

void BM_OneCellChangedWithNewColour(benchmark::State& state) {
  RunDiff(state, 12 * 80 + 40, 1, true);
}
BENCHMARK(BM_OneCellChangedWithNewColour);

void BM_OneRowChanged(benchmark::State& state) {
  RunDiff(state, 12 * 80, 80, false);
}
BENCHMARK(BM_OneRowChanged);

// The program's own frames, each following the one before: bytes per frame (counted
// once, over the whole sequence) and time per frame. The sequence starts again from a
// full paint, untimed, after its last frame.
void RunSequence(benchmark::State& state, const program_frames::FrameSequence& frames) {
  const auto mode = static_cast<ColourMode>(state.range(0));
  std::vector<std::uint8_t> out;
  out.reserve(64 * 1024);
  FrameEncoder encoder(mode);
  encoder.Encode(frames[0], out);
  std::size_t total = 0;
  std::size_t most = 0;
  // Counted apart from the timed loop, so the byte counts do not depend on how many iterations
  // run. The full paint of frames[0] is left out.
  for (std::size_t i = 1; i < frames.size(); ++i) {
    out.clear();
    encoder.Encode(frames[i], out);
    total += out.size();
    most = std::max(most, out.size());
  }
  // Starting at the end makes the first iteration do the untimed restart. A sequence needs at
  // least two frames, since frames[1] is read after each restart.
  std::size_t next = frames.size();
  for (auto _ : state) {
    if (next == frames.size()) {
      state.PauseTiming();
      // Without this, frames[0] would be encoded as a difference from the last frame instead of as
      // a full paint.
      encoder.Invalidate();
      out.clear();
      encoder.Encode(frames[0], out);
      next = 1;
      state.ResumeTiming();
    }
    out.clear();
    encoder.Encode(frames[next++], out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(total) / static_cast<double>(frames.size() - 1);
  state.counters["most_bytes"] = static_cast<double>(most);
}

void BM_ProgramPageDown(benchmark::State& state) {
  RunSequence(state, program_frames::Recorded().pageDown);
}
BENCHMARK(BM_ProgramPageDown)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

void BM_ProgramLineScroll(benchmark::State& state) {
  RunSequence(state, program_frames::Recorded().lineScroll);
}
BENCHMARK(BM_ProgramLineScroll)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

void BM_ProgramPageUp(benchmark::State& state) {
  RunSequence(state, program_frames::Recorded().pageUp);
}
BENCHMARK(BM_ProgramPageUp)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

void BM_ProgramLineScrollUp(benchmark::State& state) {
  RunSequence(state, program_frames::Recorded().lineScrollUp);
}
BENCHMARK(BM_ProgramLineScrollUp)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

// As in the sequences above, frames[0] only sets the starting screen; the counters cover the
// frames after it.
void BM_ProgramBlink(benchmark::State& state) {
  RunSequence(state, program_frames::Recorded().blink);
}
BENCHMARK(BM_ProgramBlink)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

}  // namespace

BENCHMARK_MAIN();
