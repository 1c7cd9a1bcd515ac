// The window host's own cost per changed frame, through SDL's offscreen driver: the
// window thread's processor time from the snapshot to the presented frame, and the time
// from the write to video memory until the frame is presented; for a whole screen that
// changed and for a single changed cell.
//
//   window_host_bench [frames]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "hosts/window/WindowHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Measure(const char* name, int frames, bool whole) {
  std::vector<double> latencies;
  std::uint8_t screen[pc::kVideoBytes];
  const std::uint64_t cpuBefore = pc::WindowHost::FrameCpuNanoseconds();
  const std::uint64_t framesBefore = pc::WindowHost::FramesPresented();
  for (int i = 0; i < frames; ++i) {
    const auto start = Clock::now();
    if (whole) {
      for (int k = 0; k < pc::kVideoBytes; k += 2) {
        screen[k] = static_cast<std::uint8_t>('A' + (k / 2 + i) % 26);
        screen[k + 1] = static_cast<std::uint8_t>(k / 2 * 7 + i) & 0x7F;
      }
      pc::WriteVideoMemory(0, screen, sizeof screen);
    } else {
      const std::uint8_t cell[2] = {static_cast<std::uint8_t>('A' + i % 26), 0x1E};
      pc::WriteVideoMemory(static_cast<std::uint16_t>((i * 37 % 2000) * 2), cell, 2);
    }
    pc::DisplaySnapshot s{};
    pc::TakeDisplaySnapshot(s);
    while (pc::WindowHost::PresentedGeneration() < s.generation) std::this_thread::yield();
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  const double cpu = static_cast<double>(pc::WindowHost::FrameCpuNanoseconds() - cpuBefore) /
                     static_cast<double>(pc::WindowHost::FramesPresented() - framesBefore) / 1000;
  std::printf(
      "%s: window thread %.1f µs of processor time per frame; write to presented %.1f µs "
      "(median)\n",
      name, cpu, Median(latencies));
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 500;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  static pc::WindowHost host;
  std::string error;
  if (!host.Start({}, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  pc::OutPort(pc::port::kCrtIndex, pc::port::kCrtCursorStart);
  pc::OutPort(pc::port::kCrtData, pc::port::kCursorOffBit);
  Measure("whole screen changed", frames, true);
  Measure("one cell changed", frames, false);
  return 0;
}
