// The real program under the pty harness, measured as a user would feel it: start to the
// first complete screen beside less and vim (and their peak memory), time and CPU
// to the completion text at full speed, CPU and keys during a search at the default
// pace, CPU, wake-ups and terminal output while idle, key-to-screen latency at rest, and
// peak resident memory. A plain main: each figure is one careful measurement, not a loop
// that a benchmark library could repeat.
//
//   program_bench [path-to-damen]
//
// less and vim start with an empty HOME (no user settings; vim reads Debian's
// defaults.vim) on a file of 100 lines, as a new user would start them.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/program/ProcessStats.h"
#include "tests/support/PtySession.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using process_stats::ContextSwitches;
using process_stats::PeakResidentKiB;
using process_stats::ThreadsCpuNs;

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

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// A program to start, and what its first complete screen shows.
struct Starter {
  const char* name;
  std::string path;
  std::vector<std::string> args;
  std::function<bool(const pty::PtySession&)> complete;
  std::vector<double> times;  // ms
  long peakKiB = 0;
};

// From before the fork to the read after which the screen is complete: the screen is
// looked at after every read, so no drain of later output is counted.
bool TimeFirstScreen(Starter& starter, const std::string& home) {
  pty::Options options;
  options.args = starter.args;
  options.env["HOME"] = home;
  const auto start = Clock::now();
  pty::PtySession s(starter.path, options);
  const auto end = start + 10s;
  while (!starter.complete(s)) {
    if (Clock::now() > end) {
      std::fprintf(stderr, "%s: no complete screen:\n%s\n", starter.name, s.ScreenText().c_str());
      return false;
    }
    s.ReadOnce(std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()));
  }
  starter.times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  s.PumpFor(200ms);
  starter.peakKiB = std::max(starter.peakKiB, PeakResidentKiB(s.Pid()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : DAMEN_BINARY;
  bool allMet = true;
  auto report = [&](const char* what, double value, const char* unit, double goal, bool below) {
    const bool met = goal <= 0 || (below ? value < goal : value > goal);
    allMet = allMet && met;
    if (goal > 0) {
      std::printf("%-46s %10.2f %-6s (goal %s %g %s)%s\n", what, value, unit, below ? "<" : ">",
                  goal, unit, met ? "" : "  MISSED");
    } else {
      std::printf("%-46s %10.2f %s\n", what, value, unit);
    }
  };

  pty::Options fullSpeed;
  fullSpeed.args = {"--speed", "max"};

  // Start to the first complete screen, damen beside less and vim, in turns.
  {
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("program-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch / "home");
    const std::string file = (scratch / "lines.txt").string();
    {
      std::ofstream out(file);
      for (int i = 1; i <= 100; ++i) out << "line " << i << "\n";
    }
    const auto textShown = [](const pty::PtySession& s) {
      return Trimmed(s.Row(0)) == "line 1" && Trimmed(s.Row(23)) == "line 24";
    };
    std::vector<Starter> starters;
    // The desktop, the window with its title and bottom border, the status row.
    starters.push_back({"damen", binary, {}, [](const pty::PtySession& s) {
                          return s.Row(1).find("[Lösungen zum 8-Damen-Problem]") !=
                                     std::string::npos &&
                                 s.Row(24).find("[0:0]") != std::string::npos &&
                                 !Trimmed(s.Row(0)).empty();
                        }, {}, 0});
    starters.push_back({"less", "/usr/bin/less", {file}, [&](const pty::PtySession& s) {
                          return textShown(s) && Trimmed(s.Row(24)) == file;
                        }, {}, 0});
    starters.push_back({"vim", "/usr/bin/vim", {file}, [&](const pty::PtySession& s) {
                          return textShown(s) && s.Row(24).find("100L") != std::string::npos;
                        }, {}, 0});
    std::erase_if(starters, [](const Starter& st) { return access(st.path.c_str(), X_OK) != 0; });
    for (int run = 0; run < 21; ++run) {
      for (Starter& starter : starters) {
        if (!TimeFirstScreen(starter, (scratch / "home").string())) return 1;
      }
    }
    std::filesystem::remove_all(scratch);
    for (const Starter& starter : starters) {
      const bool ours = std::string(starter.name) == "damen";
      const std::string what = std::string("start to first complete screen, median: ") + starter.name;
      report(what.c_str(), Percentile(starter.times, 0.5), "ms", ours ? 8 : 0, true);
    }
    for (const Starter& starter : starters) {
      if (std::string(starter.name) == "damen") continue;
      const std::string what = std::string("peak resident memory (VmHWM): ") + starter.name;
      report(what.c_str(), static_cast<double>(starter.peakKiB) / 1024.0, "MiB", 0, true);
    }
  }

  // Start to completion at full speed, over a few runs: wall time and the CPU of all
  // threads until the completion text shows.
  std::vector<double> startTimes;
  std::vector<double> startCpu;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    pty::PtySession s(binary, fullSpeed);
    if (!s.WaitForText("100% Prozent berechnet", 20s)) {
      std::fprintf(stderr, "no completion text\n");
      return 1;
    }
    startTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    startCpu.push_back(ThreadsCpuNs(s.Pid()) * 1e-6);
    s.SendKey(pty::Key::Escape);
    s.WaitExit(3s);
  }
  report("start to completion text, median", Percentile(startTimes, 0.5), "ms", 0, true);
  report("CPU to the completion text, median", Percentile(startCpu, 0.5), "ms", 120, true);

  // A search at the default pace: its CPU share, and keys meanwhile.
  {
    pty::PtySession s(binary);
    s.WaitForText("% Prozent berechnet", 5s);
    s.PumpFor(3s);  // the first solutions are in the window: the cursor can move
    const double cpuBefore = ThreadsCpuNs(s.Pid());
    const auto from = Clock::now();
    std::vector<double> latencies;
    for (int i = 0; i < 40; ++i) {
      const std::string before = IndicatorText(s);
      const auto sent = Clock::now();
      s.SendKey(i % 2 == 0 ? pty::Key::Down : pty::Key::Up);
      if (!s.WaitFor([&] { return IndicatorText(s) != before; }, 2s)) {
        std::fprintf(stderr, "no change after key %d during the search\n", i);
        return 1;
      }
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      s.PumpFor(std::chrono::milliseconds(60 + (i * 37) % 90));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();
    const double cpu = (ThreadsCpuNs(s.Pid()) - cpuBefore) * 1e-9;
    report("CPU share during a paced search", 100.0 * cpu / wall, "%", 5, true);
    report("key latency during a paced search, median", Percentile(latencies, 0.5), "ms", 5, true);
    const bool done = s.WaitForText("100% Prozent berechnet", 30s);
    const double total = std::chrono::duration<double>(Clock::now() - from).count() + 3.0;
    report("default pace: search done after about", done ? total : -1, "s", 0, true);
    s.SendKey(pty::Key::Escape);
    s.WaitExit(3s);
  }

  pty::PtySession s(binary, fullSpeed);
  s.WaitForText("100% Prozent berechnet", 20s);
  s.WaitQuiet(500ms, 5s);

  // Idle: CPU, wake-ups and bytes over a few seconds, with the blinking cursor and
  // nothing else.
  const double idleSeconds = 5.0;
  const double cpuBefore = ThreadsCpuNs(s.Pid());
  const long long switchesBefore = ContextSwitches(s.Pid());
  s.TakeOutputCount();
  const auto idleStart = Clock::now();
  s.PumpFor(std::chrono::milliseconds(static_cast<int>(idleSeconds * 1000)));
  const double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
  const double cpu = (ThreadsCpuNs(s.Pid()) - cpuBefore) * 1e-9;
  const auto switches = static_cast<double>(ContextSwitches(s.Pid()) - switchesBefore);
  const double bytes = static_cast<double>(s.TakeOutputCount());
  report("idle CPU share of one core", 100.0 * cpu / wall, "%", 0.3, true);
  report("idle wake-ups per second, all threads", switches / wall, "/s", 60, true);
  report("idle output to the terminal", bytes / wall, "B/s", 90, true);

  // Key to screen at rest: Page Down and Page Up, then Down and Up, until the indicator
  // changes. Presses not in step with the passes: the pause after a change spreads over
  // a whole pass period (101 ticks, 21.7 ms) and more, as a user's presses would.
  const auto latencyOf = [&](pty::Key forward, pty::Key back, int count, int turn,
                             std::vector<double>& latencies) {
    bool ahead = true;
    for (int i = 0; i < count; ++i) {
      if (i % turn == 0 && i > 0) ahead = !ahead;
      const std::string before = IndicatorText(s);
      const auto sent = Clock::now();
      s.SendKey(ahead ? forward : back);
      if (!s.WaitFor([&] { return IndicatorText(s) != before; }, 2s)) {
        std::fprintf(stderr, "no change after key %d\n", i);
        return false;
      }
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      s.PumpFor(std::chrono::milliseconds(3 + (i * 13) % 37));
    }
    return true;
  };
  std::vector<double> pageLatencies;
  if (!latencyOf(pty::Key::PageDown, pty::Key::PageUp, 120, 20, pageLatencies)) return 1;
  report("Page Down/Up latency at rest, median", Percentile(pageLatencies, 0.5), "ms", 5, true);
  report("Page Down/Up latency at rest, 99th percentile", Percentile(pageLatencies, 0.99), "ms",
         25, true);
  s.SendKey(pty::Key::Home);
  std::vector<double> latencies;
  if (!latencyOf(pty::Key::Down, pty::Key::Up, 200, 50, latencies)) return 1;
  report("key to screen latency, median", Percentile(latencies, 0.5), "ms", 5, true);
  report("key to screen latency, 99th percentile", Percentile(latencies, 0.99), "ms", 25, true);

  // Paging through the whole report, then the peak memory of the run.
  for (int i = 0; i < 100; ++i) s.SendKey(pty::Key::PageDown);
  s.WaitQuiet(300ms, 5s);
  report("peak resident memory (VmHWM): damen", static_cast<double>(PeakResidentKiB(s.Pid())) / 1024.0,
         "MiB", 3.5, true);
  s.SendKey(pty::Key::Escape);
  const pty::ExitStatus status = s.WaitExit(3s);
  std::printf("exit: %s\n", pty::Describe(status).c_str());
  return allMet ? 0 : 3;
}
