// The renderer's cost: a whole frame of changed cells, and one cell; the sharp scaler's.

#include <benchmark/benchmark.h>

#include <memory>

#include <vector>

#include "hosts/vga/PsfFont.h"
#include "hosts/vga/ScreenScaler.h"
#include "hosts/vga/TextRenderer.h"
#include "hosts/window/FontFile.h"

namespace {

using namespace pc::vga;
using namespace pc::window;

// Shared input for the benchmarks: 2000 cells of two bytes each. Both bytes of a cell wrap modulo
// 256, so neighbouring cells differ; cell 100 gets 700 % 256 = 188 and 1300 % 256 = 20.
struct Fixture {
  Fixture() {
    std::string error;
    if (auto f = LoadPsfFont(kDefaultFontPath, error)) font = *f;
    for (int i = 0; i < 4000; i += 2) {
      cells[i] = static_cast<std::uint8_t>(i / 2 * 7);
      cells[i + 1] = static_cast<std::uint8_t>(i / 2 * 13);
    }
    state.cursorVisible = true;
    state.cursorOffset = 1000;
  }
  Font font;
  std::uint8_t cells[4000] = {};
  TextState state;
  std::unique_ptr<Pixels> pixels = std::make_unique<Pixels>();
};

void BM_RenderFullFrame(benchmark::State& s) {
  Fixture f;
  for (auto _ : s) {
    // Makes each frame's input differ from the last; the byte wraps from 255 to 0.
    f.cells[0] = static_cast<std::uint8_t>(f.cells[0] + 1);
    RenderScreen(f.cells, f.state, f.font, *f.pixels);
    benchmark::DoNotOptimize(f.pixels->data());
  }
}
BENCHMARK(BM_RenderFullFrame)->Unit(benchmark::kMicrosecond);

void BM_RenderOneCell(benchmark::State& s) {
  Fixture f;
  int cell = 0;
  for (auto _ : s) {
    // 37 and 2000 share no factor, so the walk visits all 2000 cells before repeating: 37, 74, ...
    // 1998, then 35.
    cell = (cell + 37) % 2000;
    RenderCell(f.cells, cell, f.state, f.font, *f.pixels);
    benchmark::DoNotOptimize(f.pixels->data());
  }
}
BENCHMARK(BM_RenderOneCell)->Unit(benchmark::kMicrosecond);

// The sharp scaler: a whole frame at 4:3 (the window's first size, and full screen on a
// 1920×1080 display), and the part of it one changed cell needs.
void BM_ScaleFullFrame(benchmark::State& s) {
  Fixture f;
  // Rendered once ahead of the loop, so that the timing covers the scaling alone.
  RenderScreen(f.cells, f.state, f.font, *f.pixels);
  const int width = static_cast<int>(s.range(0));
  const int height = static_cast<int>(s.range(1));
  ScreenScaler scaler;
  scaler.SetSize(width, height);
  // One element per target pixel; rows follow each other without padding, which is why Scale gets
  // the width as its last argument.
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (auto _ : s) {
    scaler.Scale(*f.pixels, PixelRect{0, 0, kScreenWidth, kScreenHeight}, out.data(), width);
    benchmark::DoNotOptimize(out.data());
  }
}
// Each Args pair is width, then height, as range(0) and range(1) read them.
BENCHMARK(BM_ScaleFullFrame)->Args({720, 540})->Args({1440, 1080})->Unit(benchmark::kMicrosecond);

void BM_ScaleOneCell(benchmark::State& s) {
  Fixture f;
  RenderScreen(f.cells, f.state, f.font, *f.pixels);
  ScreenScaler scaler;
  scaler.SetSize(1440, 1080);
  std::vector<std::uint32_t> out(1440 * 1080);
  int cell = 0;
  for (auto _ : s) {
    cell = (cell + 37) % 2000;
    // Column and row of the cell, turned into source pixels: with 80 columns, cell 111 is column
    // 31 of row 1.
    const int x = cell % kColumns * kCellWidth;
    const int y = cell / kColumns * kCellHeight;
    // The right and bottom edges are exclusive, and the rectangle is in source pixels, while 1440
    // belongs to the target.
    scaler.Scale(*f.pixels, PixelRect{x, y, x + kCellWidth, y + kCellHeight}, out.data(), 1440);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ScaleOneCell)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
