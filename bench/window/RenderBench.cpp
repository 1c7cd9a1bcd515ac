// The renderer's cost: a whole frame of changed cells, and one cell.

#include <benchmark/benchmark.h>

#include <memory>

#include "hosts/vga/PsfFont.h"
#include "hosts/vga/TextRenderer.h"
#include "hosts/window/FontFile.h"

namespace {

using namespace pc::vga;
using namespace pc::window;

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
    cell = (cell + 37) % 2000;
    RenderCell(f.cells, cell, f.state, f.font, *f.pixels);
    benchmark::DoNotOptimize(f.pixels->data());
  }
}
BENCHMARK(BM_RenderOneCell)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
