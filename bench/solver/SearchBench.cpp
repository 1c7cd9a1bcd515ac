// The complete search against a minimal plain loop of the same odometer brute force.
// Both visit all 16,777,215 placements with column counters and test the diagonals of
// the 40,320 permutations; the search also shows progress, polls the key, classifies
// and writes its report into a pane-sized text buffer. Prints the ratio at the end.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "input/Keyboard.h"
#include "solver/Search.h"
#include "solver/SearchOutput.h"
#include "text/TextBuffer.h"

namespace {

// The report goes where the main procedure sends it: into a text buffer of 65,535.
class BufferOutput final : public SearchOutput {
 public:
  explicit BufferOutput(TextBuffer* buffer) : buffer_(buffer) {}
  void AppendText(const ShortString& text) override { buffer_->Append(text); }
  void SetText(const ShortString& text) override { last_ = text; }

 private:
  TextBuffer* buffer_;
  ShortString last_;
};

// The reference: the odometer, the column counters and a pairwise diagonal test, with
// nothing else around it.
int PlainOdometerSearch() {
  std::uint8_t q[8] = {};
  std::uint8_t count[8] = {8};
  int solutions = 0;
  for (;;) {
    int i = 0;
    for (;;) {
      --count[q[i]];
      if (q[i] < 7) {
        ++q[i];
        ++count[q[i]];
        break;
      }
      q[i] = 0;
      ++count[0];
      if (++i == 8) return solutions;
    }
    bool permutation = true;
    for (int c = 0; c < 8; ++c) {
      if (count[c] > 1) {
        permutation = false;
        break;
      }
    }
    if (!permutation) continue;
    bool free = true;
    for (int a = 0; a < 8 && free; ++a)
      for (int b = a + 1; b < 8; ++b)
        if (std::abs(q[a] - q[b]) == b - a) {
          free = false;
          break;
        }
    solutions += free;
  }
}

void PlainLoop(benchmark::State& state) {
  for (auto _ : state) {
    const int solutions = PlainOdometerSearch();
    benchmark::DoNotOptimize(solutions);
    if (solutions != 92) state.SkipWithError("the plain loop did not find 92 solutions");
  }
}

void CompleteSearch(benchmark::State& state) {
  TextBuffer* buffer = TextBuffer::Init(65535);
  if (buffer == nullptr) {
    state.SkipWithError("no memory for the text buffer");
    return;
  }
  BufferOutput output(buffer);
  SetSearchOutput(&output);
  CurrentKey = 0;
  for (auto _ : state) {
    state.PauseTiming();
    buffer->length = 0;
    ResetSearch();
    state.ResumeTiming();
    RunSearch();
    benchmark::DoNotOptimize(buffer->length);
    if (SolutionCount != 92 || buffer->length != 57941)
      state.SkipWithError("the search did not produce the whole report");
  }
  SetSearchOutput(nullptr);
}

BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(CompleteSearch)->Unit(benchmark::kMillisecond);

// Remembers each benchmark's time per iteration (the mean, with repetitions) for the ratio.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // The mean of repetitions comes after the repetitions and replaces them.
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (run.run_type == Run::RT_Iteration || mean)
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto plain = reporter.times.find("PlainLoop");
  const auto search = reporter.times.find("CompleteSearch");
  if (plain != reporter.times.end() && search != reporter.times.end() && plain->second > 0) {
    std::printf("search / plain loop: %.3f (goal: under 0.8)\n", search->second / plain->second);
  }
  return 0;
}
