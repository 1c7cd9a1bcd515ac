// What the virtual PC costs on the paths that run thousands of times a second: a timer
// tick into a handler, a scan code through the controller, a full copy into video
// memory, and the monitor's snapshot.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace {

void EoiOnly() {
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

void ReadAndEoi() {
  benchmark::DoNotOptimize(pc::InPort(pc::port::kKeyboardData));
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

/// The terminal host's kind of host: it records nothing.
class QuietHost final : public pc::Host {
 public:
  void WaitForInterrupt() override {}
  void WriteStandardOutput(const std::uint8_t*, std::size_t) override {}
  [[noreturn]] void Exit(std::uint8_t, const char*) override { __builtin_trap(); }
};

void BM_TimerTickIntoHandler(benchmark::State& state) {
  QuietHost host;
  pc::AttachHost(&host);
  pc::SetVector(pc::kTimerVector, &EoiOnly);
  for (auto _ : state) pc::TimerTick();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  pc::AttachHost(nullptr);
}
BENCHMARK(BM_TimerTickIntoHandler);

void BM_ScanCodeThroughController(benchmark::State& state) {
  QuietHost host;
  pc::AttachHost(&host);
  pc::SetVector(pc::kKeyboardVector, &ReadAndEoi);
  const std::uint8_t byte = 0x1E;
  for (auto _ : state) {
    pc::QueueKeyboardBytes(&byte, 1);
    pc::ServiceInterrupts();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  pc::AttachHost(nullptr);
}
BENCHMARK(BM_ScanCodeThroughController);

void BM_WriteWholeScreen(benchmark::State& state) {
  QuietHost host;
  pc::AttachHost(&host);
  std::vector<std::uint8_t> screen(pc::kVideoBytes, 0x41);
  for (auto _ : state) pc::WriteVideoMemory(0, screen.data(), pc::kVideoBytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pc::kVideoBytes);
  pc::AttachHost(nullptr);
}
BENCHMARK(BM_WriteWholeScreen);

void BM_TakeDisplaySnapshot(benchmark::State& state) {
  QuietHost host;
  pc::AttachHost(&host);
  pc::DisplaySnapshot snapshot{};
  for (auto _ : state) {
    pc::TakeDisplaySnapshot(snapshot);
    benchmark::DoNotOptimize(snapshot.generation);
  }
  pc::AttachHost(nullptr);
}
BENCHMARK(BM_TakeDisplaySnapshot);

}  // namespace

BENCHMARK_MAIN();
