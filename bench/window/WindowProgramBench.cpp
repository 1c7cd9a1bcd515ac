// The real program in its window, in a real X server (Xvfb on a display of its own):
//
//   - start to first frame: from starting the process to the window showing anything
//     but black;
//   - idle: the process's CPU share over a few seconds after the search, window shown;
//   - key to pixels: a key pressed through XTEST (Down, then Up, ...) to the position
//     indicator's pixels changing in the window, read back from the X server.
//
//   window_program_bench [samples]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/XServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// User and system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  std::vector<std::string> fields;
  while (stat >> field) fields.push_back(field);
  if (fields.size() < 15) return 0;
  const double ticks = std::stod(fields[13]) + std::stod(fields[14]);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 100;
  xtest::XServer x;
  if (!x.Ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  const auto start = Clock::now();
  const pid_t program = fork();
  if (program == 0) {
    setenv("DISPLAY", x.Name().c_str(), 1);
    execl(DAMEN_BINARY, DAMEN_BINARY, "--window", "--speed", "max", static_cast<char*>(nullptr));
    _exit(127);
  }
  const unsigned long window = x.FindWindow("damen", 10000);
  double firstFrame = -1;
  while (window != 0 && Clock::now() - start < 10s) {
    int width = 0;
    int height = 0;
    const auto pixels = x.Pixels(window, width, height);
    if (std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0; })) {
      firstFrame = Ms(Clock::now() - start);
      break;
    }
  }
  std::printf("start to first frame: %.1f ms\n", firstFrame);

  // The search at full pace is over in well under this.
  std::this_thread::sleep_for(3s);
  const double cpuBefore = CpuSeconds(program);
  const auto idleStart = Clock::now();
  std::this_thread::sleep_for(5s);
  const double idle = (CpuSeconds(program) - cpuBefore) / (Ms(Clock::now() - idleStart) / 1000);
  std::printf("idle after completion: %.2f%% of a core\n", idle * 100);

  x.Focus(window);
  // The bottom border's left part holds the position indicator "[line:column]".
  const auto indicator = [&] { return x.Pixels(window, 0, 384, 270, 16); };
  std::vector<double> latencies;
  for (int i = 0; i < samples; ++i) {
    const char* key = i % 2 == 0 ? "Down" : "Up";
    const auto before = indicator();
    const auto pressed = Clock::now();
    x.FakeKey(key, true);
    x.FakeKey(key, false);
    while (indicator() == before && Clock::now() - pressed < 1s) {
    }
    latencies.push_back(Ms(Clock::now() - pressed));
    std::this_thread::sleep_for(30ms);
  }
  std::printf("key to pixels over %d keys: median %.2f ms, p99 %.2f ms, max %.2f ms\n", samples,
              Percentile(latencies, 0.5), Percentile(latencies, 0.99),
              *std::max_element(latencies.begin(), latencies.end()));
  kill(program, SIGTERM);
  waitpid(program, nullptr, 0);
  return 0;
}
