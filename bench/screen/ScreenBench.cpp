// What one GUI pass costs the screen module: a window's worth of drawing into the
// buffer through nested clip areas, and the copy to video memory.

#include <benchmark/benchmark.h>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Cp437.h"
#include "screen/Frames.h"
#include "screen/Screen.h"

namespace {

struct Machine {
  Machine() { InitScreen(100); }
  pc::HeadlessHost host;
};

Machine& TheMachine() {
  static Machine machine;
  return machine;
}

ShortString ReportLine() {
  ShortString line;
  for (int i = 0; i < 78; ++i) line.Append(static_cast<std::uint8_t>('a' + i % 26));
  return line;
}

// Desktop fill, a framed window, 22 lines of text, a pointer mark and the flush: about
// what a full redraw of the solutions window does.
void BM_FullPass(benchmark::State& state) {
  TheMachine();
  const ShortString line = ReportLine();
  for (auto _ : state) {
    ClearClip(0xB1, 0x01);
    PushClip(0, 1, 24, 80);
    DrawDoubleFrame(1, 1, 22, 78, "Lösungen zum 8-Damen-Problem"_cp437, 0x1F);
    PushClip(1, 1, 22, 78);
    for (std::int16_t r = 0; r < 22; ++r) WriteText(0, r, line, 0x1E);
    PointerMark(10, 10);
    PopClip();
    PopClip();
    FlushScreen();
  }
  benchmark::DoNotOptimize(ScreenBufferCells());
}
BENCHMARK(BM_FullPass);

// The per-call cost of the clip tests: single cells over a nested area, half of them
// outside it.
void BM_PutCellClipped(benchmark::State& state) {
  TheMachine();
  PushClip(10, 5, 10, 40);
  PushClip(-5, -2, 8, 30);
  for (auto _ : state) {
    for (std::int16_t y = -4; y < 12; ++y)
      for (std::int16_t x = -10; x < 40; ++x) PutCell(x, y, 'x', 0x07);
    benchmark::ClobberMemory();
  }
  PopClip();
  PopClip();
  state.SetItemsProcessed(state.iterations() * 16 * 50);
}
BENCHMARK(BM_PutCellClipped);

void BM_FlushScreen(benchmark::State& state) {
  TheMachine();
  for (auto _ : state) FlushScreen();
  state.SetBytesProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_FlushScreen);

}  // namespace

BENCHMARK_MAIN();
