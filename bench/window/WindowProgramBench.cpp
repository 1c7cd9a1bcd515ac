// The real program in its window, in a real X server (Xvfb on a display of its own):
//
//   - start to first frame: from starting the process to the window showing anything
//     but black;
//   - at rest after the search: the CPU share of all the process's threads (the
//     scheduler's nanoseconds) and their wake-ups, window shown;
//   - key to pixels: a key pressed through XTEST (Down, then Up, ...) to the position
//     indicator's pixels changing in the window, read back from the X server; at rest
//     (keys 150 ms or more apart) and in quick succession (30 ms apart).
//
//   window_program_bench [samples] [damen ...]   further binaries are measured beside the
//                                                first, in the same run

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/program/ProcessStats.h"
#include "tests/window/XServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

struct Figures {
  double firstFrameMs = -1;
  double idleCpu = -1;
  double idleWakeUps = -1;
  double restMedian = -1, restP99 = -1, quickMedian = -1, quickP99 = -1;
};

Figures Measure(xtest::XServer& x, const std::string& binary, int samples) {
  Figures f;
  const auto start = Clock::now();
  const pid_t program = fork();
  if (program == 0) {
    setenv("DISPLAY", x.Name().c_str(), 1);
    execl(binary.c_str(), binary.c_str(), "--window", "--speed", "max",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const unsigned long window = x.FindWindow("damen", 10000);
  while (window != 0 && Clock::now() - start < 10s) {
    int width = 0;
    int height = 0;
    const auto pixels = x.Pixels(window, width, height);
    if (std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0; })) {
      f.firstFrameMs = Ms(Clock::now() - start);
      break;
    }
  }

  // The search at full pace is over in well under this.
  std::this_thread::sleep_for(3s);
  const double cpuBefore = process_stats::ThreadsCpuNs(program);
  const long long wakeUpsBefore = process_stats::WakeUps(program);
  const auto idleStart = Clock::now();
  std::this_thread::sleep_for(6s);
  const double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
  f.idleCpu = 100.0 * (process_stats::ThreadsCpuNs(program) - cpuBefore) * 1e-9 / wall;
  f.idleWakeUps = static_cast<double>(process_stats::WakeUps(program) - wakeUpsBefore) / wall;

  x.Focus(window);
  // The bottom border's left part holds the position indicator "[line:column]".
  const auto indicator = [&] { return x.Pixels(window, 0, 384, 270, 16); };
  const auto latencies = [&](int count, auto pause) {
    std::vector<double> result;
    for (int i = 0; i < count; ++i) {
      const char* key = i % 2 == 0 ? "Down" : "Up";
      const auto before = indicator();
      const auto pressed = Clock::now();
      x.FakeKey(key, true);
      x.FakeKey(key, false);
      while (indicator() == before && Clock::now() - pressed < 1s) {
      }
      result.push_back(Ms(Clock::now() - pressed));
      std::this_thread::sleep_for(pause(i));
    }
    return result;
  };
  const auto rest = latencies(samples, [](int i) { return std::chrono::milliseconds(150 + (i * 37) % 91); });
  f.restMedian = Percentile(rest, 0.5);
  f.restP99 = Percentile(rest, 0.99);
  const auto quick = latencies(samples, [](int) { return 30ms; });
  f.quickMedian = Percentile(quick, 0.5);
  f.quickP99 = Percentile(quick, 0.99);
  kill(program, SIGTERM);
  waitpid(program, nullptr, 0);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 100;
  std::vector<std::string> binaries;
  for (int i = 2; i < argc; ++i) binaries.emplace_back(argv[i]);
  if (binaries.empty()) binaries.emplace_back(DAMEN_BINARY);
  xtest::XServer x;
  if (!x.Ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::vector<Figures> figures;
  for (const std::string& binary : binaries) figures.push_back(Measure(x, binary, samples));

  for (std::size_t i = 1; i < binaries.size(); ++i) {
    std::printf("damen #%zu: %s\n", i + 1, binaries[i].c_str());
  }
  std::printf("%-44s", "");
  for (std::size_t i = 0; i < binaries.size(); ++i) {
    std::printf(" %10s", i == 0 ? "damen" : ("damen #" + std::to_string(i + 1)).c_str());
  }
  std::printf("   goal (first column)\n");
  bool allMet = true;
  const auto row = [&](const char* what, double Figures::*field, const char* unit, double goal) {
    std::printf("%-44s", what);
    for (const Figures& f : figures) std::printf(" %10.2f", f.*field);
    const bool met = goal <= 0 || (figures[0].*field >= 0 && figures[0].*field < goal);
    allMet = allMet && met;
    if (goal > 0) {
      std::printf("   < %g %s%s\n", goal, unit, met ? "" : "  MISSED");
    } else {
      std::printf("   %s\n", unit);
    }
  };
  row("start to first frame", &Figures::firstFrameMs, "ms", 0);
  row("idle CPU share of one core, all threads", &Figures::idleCpu, "%", 0.2);
  row("idle wake-ups per second, all threads", &Figures::idleWakeUps, "/s", 15);
  row("key to pixels at rest (150 ms apart), median", &Figures::restMedian, "ms", 1);
  row("key to pixels at rest, 99th percentile", &Figures::restP99, "ms", 3);
  row("keys in quick succession (30 ms), median", &Figures::quickMedian, "ms", 0);
  row("keys in quick succession, 99th percentile", &Figures::quickP99, "ms", 0);
  return allMet ? 0 : 3;
}
