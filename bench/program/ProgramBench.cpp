// The real program under the pty harness, measured as a user would feel it: time to the
// completion text, CPU and terminal output while idle, key-to-screen latency, and peak
// resident memory. A plain main: each figure is one careful measurement, not a loop
// that a benchmark library could repeat.
//
//   program_bench [path-to-damen]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/PtySession.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// utime + stime of a process in clock ticks, from /proc/<pid>/stat.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PeakResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::string IndicatorText(const pty::PtySession& s) {
  const std::string row = s.Row(24);
  const auto open = row.find('[');
  const auto close = row.find(']', open);
  return open == std::string::npos || close == std::string::npos ? ""
                                                                 : row.substr(open, close - open);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[index];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : DAMEN_BINARY;
  bool allMet = true;
  auto report = [&](const char* what, double value, const char* unit, double goal, bool below) {
    const bool met = goal <= 0 || (below ? value < goal : value > goal);
    allMet = allMet && met;
    if (goal > 0) {
      std::printf("%-38s %10.2f %-6s (goal %s %.0f %s)%s\n", what, value, unit, below ? "<" : ">",
                  goal, unit, met ? "" : "  MISSED");
    } else {
      std::printf("%-38s %10.2f %s\n", what, value, unit);
    }
  };

  // Start to completion, over a few runs.
  std::vector<double> startTimes;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    pty::PtySession s(binary);
    if (!s.WaitForText("100% Prozent berechnet", 20s)) {
      std::fprintf(stderr, "no completion text\n");
      return 1;
    }
    startTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    s.SendKey(pty::Key::Escape);
    s.WaitExit(3s);
  }
  report("start to completion text, median", Percentile(startTimes, 0.5), "ms", 0, true);

  pty::PtySession s(binary);
  s.WaitForText("100% Prozent berechnet", 20s);
  s.WaitQuiet(500ms, 5s);

  // Idle: CPU and bytes over a few seconds, with the blinking cursor and nothing else.
  const double idleSeconds = 5.0;
  const double cpuBefore = CpuSeconds(s.Pid());
  s.TakeOutputCount();
  const auto idleStart = Clock::now();
  s.PumpFor(std::chrono::milliseconds(static_cast<int>(idleSeconds * 1000)));
  const double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
  const double cpu = CpuSeconds(s.Pid()) - cpuBefore;
  const double bytes = static_cast<double>(s.TakeOutputCount());
  report("idle CPU share of one core", 100.0 * cpu / wall, "%", 2, true);
  report("idle output to the terminal", bytes / wall, "B/s", 200, true);

  // Key to screen: Down (then Up at the bottom of the walk) until the indicator changes.
  std::vector<double> latencies;
  bool down = true;
  for (int i = 0; i < 200; ++i) {
    if (i % 50 == 0 && i > 0) down = !down;
    const std::string before = IndicatorText(s);
    const auto sent = Clock::now();
    s.SendKey(down ? pty::Key::Down : pty::Key::Up);
    if (!s.WaitFor([&] { return IndicatorText(s) != before; }, 2s)) {
      std::fprintf(stderr, "no change after key %d\n", i);
      return 1;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    // Presses not in step with the passes: the pause after a change spreads over a whole
    // pass period (100 ticks, 21.5 ms), as a user's presses would.
    s.PumpFor(std::chrono::milliseconds(3 + (i * 13) % 22));
  }
  report("key to screen latency, median", Percentile(latencies, 0.5), "ms", 16, true);
  report("key to screen latency, 99th percentile", Percentile(latencies, 0.99), "ms", 30, true);

  // Paging through the whole report, then the peak memory of the run.
  for (int i = 0; i < 100; ++i) s.SendKey(pty::Key::PageDown);
  s.WaitQuiet(300ms, 5s);
  report("peak resident memory (VmHWM)", static_cast<double>(PeakResidentKiB(s.Pid())) / 1024.0,
         "MiB", 8, true);
  s.SendKey(pty::Key::Escape);
  const pty::ExitStatus status = s.WaitExit(3s);
  std::printf("exit: %s\n", pty::Describe(status).c_str());
  return allMet ? 0 : 3;
}
