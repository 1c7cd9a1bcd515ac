// Reading the terminal's keys and colour erase at start, as the host does (twice: the
// input's keys, the display's colour erase), from the entry itself and, for comparison,
// through libtinfo as the host did before. Either way the entry comes from the page cache
// after the first round; what the program no longer pays for loading libtinfo itself is
// in program_bench's start to the first screen.

#include <benchmark/benchmark.h>

#include "hosts/terminal/TerminfoKeys.h"
#include "tests/terminal/TinfoReference.h"

namespace {

void BM_TerminfoKeysFromTheEntry(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(pc::term::TerminfoKeys("xterm-256color"));
    benchmark::DoNotOptimize(pc::term::TerminfoErasesInColour("xterm-256color"));
  }
}

void BM_TerminfoKeysThroughLibtinfo(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(pc::term::reference::TinfoKeys("xterm-256color"));
    benchmark::DoNotOptimize(pc::term::reference::TinfoErasesInColour("xterm-256color"));
  }
}

BENCHMARK(BM_TerminfoKeysFromTheEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminfoKeysThroughLibtinfo)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
