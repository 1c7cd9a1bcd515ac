// Time to decode terminal input: a mouse storm and a run of cursor keys, with and
// without a terminal's terminfo keys to match against.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "hosts/terminal/InputDecoder.h"
#include "hosts/terminal/TerminfoKeys.h"

namespace {

using pc::keys::InputEvent;
using pc::term::InputDecoder;

// Builds 1,000 SGR mouse reports. Button code 35 is motion with no button held, and the
// coordinates count from 1: i = 79 gives 80;5 and i = 80 gives 1;6.
std::string MouseStorm() {
  std::string s;
  for (int i = 0; i < 1000; ++i) {
    s += "\x1b[<35;" + std::to_string(1 + i % 80) + ";" + std::to_string(1 + i % 25) + "M";
  }
  return s;
}

std::string CursorKeys() {
  std::string s;
  // Four keys a round, so 1,000 in all: Up, Down with Ctrl, rxvt's shifted Home, and Page Down.
  for (int i = 0; i < 250; ++i) s += "\x1b[A\x1b[1;5B\x1b[7$\x1b[6~";
  return s;
}

void Decode(benchmark::State& state, const std::string& bytes, const char* terminal) {
  InputDecoder decoder;
  // Done before the timed loop, so getting the terminal's keys is not part of the result.
  if (terminal != nullptr) decoder.SetKeySequences(pc::term::TerminfoKeys(terminal));
  std::vector<InputEvent> out;
  out.reserve(4096);
  for (auto _ : state) {
    // clear keeps the reserved capacity, so up to 4,096 events are stored without an allocation.
    out.clear();
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_MouseStorm(benchmark::State& state) {
  Decode(state, MouseStorm(), nullptr);
}
void BM_MouseStormWithTerminfo(benchmark::State& state) {
  Decode(state, MouseStorm(), "xterm-256color");
}
void BM_CursorKeys(benchmark::State& state) {
  Decode(state, CursorKeys(), nullptr);
}
void BM_CursorKeysWithTerminfo(benchmark::State& state) {
  Decode(state, CursorKeys(), "rxvt-unicode");
}
BENCHMARK(BM_MouseStorm);
BENCHMARK(BM_MouseStormWithTerminfo);
BENCHMARK(BM_CursorKeys);
BENCHMARK(BM_CursorKeysWithTerminfo);

}  // namespace
BENCHMARK_MAIN();
