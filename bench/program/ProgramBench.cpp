// The real program under the pty harness, measured as a user would feel it: start to the
// first complete screen and peak memory, time and CPU to the completion text at full
// speed, CPU and keys during a search at the default pace, CPU, wake-ups and terminal
// output at rest, key-to-screen latency at rest (keys 150 ms or more apart) and in quick
// succession. less and vim are measured in the same run as the yardstick. A plain main:
// each figure is one careful measurement, not a loop that a benchmark library could
// repeat.
//
//   program_bench [damen ...]     the first binary is held to the goals; further ones
//                                 (another build, say) are measured beside it
//
// For the start, less and vim start with an empty HOME (no user settings; vim reads
// Debian's defaults.vim) on a file of 100 lines, as a new user would start them; at rest
// they show the program's report.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/program/ProcessStats.h"
#include "tests/support/PtySession.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using process_stats::WakeUps;
using process_stats::PeakResidentKiB;
using process_stats::ThreadsCpuNs;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[index];
}

// One program at rest, and what tells that a key has shown.
struct Subject {
  std::string name;
  std::unique_ptr<pty::PtySession> s;
  std::function<void(bool forward)> press;
  std::function<std::string()> shown;  // changes when a key's effect is on the screen
};

std::string IndicatorText(const pty::PtySession& s) {
  const std::string row = s.Row(24);
  const auto open = row.find('[');
  const auto close = row.find(']', open);
  return open == std::string::npos || close == std::string::npos ? ""
                                                                 : row.substr(open, close - open);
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

// What a program costs at rest and how fast its keys show; -1 where not measured.
struct Column {
  std::string name;
  double firstScreenMs = -1;
  double startMs = -1, startCpuMs = -1;
  double pacedCpu = -1, pacedKeyMedian = -1, pacedDone = -1;
  double idleCpu = -1, idleWakeUps = -1, idleBytes = -1;
  double restMedian = -1, restP99 = -1, quickMedian = -1, quickP99 = -1;
  double pageMedian = -1, pageP99 = -1;
  double peakMiB = -1;
};

// CPU of all threads (the scheduler's nanoseconds), their wake-ups and the bytes written
// to the terminal over `seconds` with nothing typed.
void MeasureRest(pty::PtySession& s, double seconds, Column& c) {
  const double cpuBefore = ThreadsCpuNs(s.Pid());
  const long long wakeUpsBefore = WakeUps(s.Pid());
  s.TakeOutputCount();
  const auto start = Clock::now();
  s.PumpFor(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  c.idleCpu = 100.0 * (ThreadsCpuNs(s.Pid()) - cpuBefore) * 1e-9 / wall;
  c.idleWakeUps = static_cast<double>(WakeUps(s.Pid()) - wakeUpsBefore) / wall;
  c.idleBytes = static_cast<double>(s.TakeOutputCount()) / wall;
}

// Keys until their effect shows, forward `turn` times and back as many, again and again;
// after each change a pause of `pause(i)`. Empty when a key showed nothing.
std::vector<double> KeyLatencies(Subject& subject, int count, int turn,
                                 const std::function<std::chrono::milliseconds(int)>& pause) {
  std::vector<double> latencies;
  bool forward = true;
  for (int i = 0; i < count; ++i) {
    if (i % turn == 0 && i > 0) forward = !forward;
    const std::string before = subject.shown();
    const auto sent = Clock::now();
    subject.press(forward);
    if (!subject.s->WaitFor([&] { return subject.shown() != before; }, 2s)) {
      std::fprintf(stderr, "%s: no change after key %d\n", subject.name.c_str(), i);
      return {};
    }
    latencies.push_back(Ms(Clock::now() - sent));
    subject.s->PumpFor(pause(i));
  }
  return latencies;
}

// At rest: a user's keys, 150 ms or more apart and out of step with anything periodic.
std::chrono::milliseconds AtRest(int i) {
  return std::chrono::milliseconds(150 + (i * 37) % 91);
}
// In quick succession: 3 to 39 ms after the last change.
std::chrono::milliseconds Quick(int i) {
  return std::chrono::milliseconds(3 + (i * 13) % 37);
}

// Rest, then keys at rest and in quick succession.
void MeasureAtRest(Subject& subject, Column& c) {
  MeasureRest(*subject.s, 6.0, c);
  const auto rest = KeyLatencies(subject, 60, 10, AtRest);
  c.restMedian = Percentile(rest, 0.5);
  c.restP99 = Percentile(rest, 0.99);
  const auto quick = KeyLatencies(subject, 200, 50, Quick);
  c.quickMedian = Percentile(quick, 0.5);
  c.quickP99 = Percentile(quick, 0.99);
}

Column MeasureDamen(const std::string& binary, const std::string& label) {
  Column c;
  c.name = label;
  pty::Options fullSpeed;
  fullSpeed.args = {"--speed", "max"};

  // Start to completion at full speed, over a few runs: wall time and the CPU of all
  // threads until the completion text shows.
  std::vector<double> startTimes;
  std::vector<double> startCpu;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    pty::PtySession s(binary, fullSpeed);
    if (!s.WaitForText("100% Prozent berechnet", 20s)) return c;
    startTimes.push_back(Ms(Clock::now() - start));
    startCpu.push_back(ThreadsCpuNs(s.Pid()) * 1e-6);
    s.SendKey(pty::Key::Escape);
    s.WaitExit(3s);
  }
  c.startMs = Percentile(startTimes, 0.5);
  c.startCpuMs = Percentile(startCpu, 0.5);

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
      if (!s.WaitFor([&] { return IndicatorText(s) != before; }, 2s)) return c;
      latencies.push_back(Ms(Clock::now() - sent));
      s.PumpFor(std::chrono::milliseconds(60 + (i * 37) % 90));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();
    c.pacedCpu = 100.0 * (ThreadsCpuNs(s.Pid()) - cpuBefore) * 1e-9 / wall;
    c.pacedKeyMedian = Percentile(latencies, 0.5);
    const bool done = s.WaitForText("100% Prozent berechnet", 30s);
    c.pacedDone = done ? std::chrono::duration<double>(Clock::now() - from).count() + 3.0 : -1;
    s.SendKey(pty::Key::Escape);
    s.WaitExit(3s);
  }

  Subject subject{label, std::make_unique<pty::PtySession>(binary, fullSpeed), nullptr, nullptr};
  pty::PtySession& s = *subject.s;
  s.WaitForText("100% Prozent berechnet", 20s);
  s.WaitQuiet(500ms, 5s);
  subject.press = [&s](bool forward) { s.SendKey(forward ? pty::Key::Down : pty::Key::Up); };
  subject.shown = [&s] { return IndicatorText(s); };
  MeasureAtRest(subject, c);
  // Pages in quick succession.
  subject.press = [&s](bool forward) {
    s.SendKey(forward ? pty::Key::PageDown : pty::Key::PageUp);
  };
  const auto pageLatencies = KeyLatencies(subject, 120, 20, Quick);
  c.pageMedian = Percentile(pageLatencies, 0.5);
  c.pageP99 = Percentile(pageLatencies, 0.99);

  // Paging through the whole report, then the peak memory of the run.
  for (int i = 0; i < 100; ++i) s.SendKey(pty::Key::PageDown);
  s.WaitQuiet(300ms, 5s);
  c.peakMiB = static_cast<double>(PeakResidentKiB(s.Pid())) / 1024.0;
  s.SendKey(pty::Key::Escape);
  s.WaitExit(3s);
  return c;
}

// The report as a file, for less and vim to show.
std::string ReportFile(const std::string& binary) {
  const std::string path = "/tmp/program_bench_report_" + std::to_string(getpid()) + ".txt";
  const std::string command = "'" + binary + "' --report > '" + path + "'";
  if (std::system(command.c_str()) != 0) return "";
  return path;
}

Column MeasureViewer(const std::string& name, const std::string& path,
                     std::vector<std::string> args, const std::string& file) {
  pty::Options options;
  options.args = std::move(args);
  options.args.push_back(file);
  options.env["LANG"] = "C.UTF-8";
  Subject subject{name, std::make_unique<pty::PtySession>(path, options), nullptr, nullptr};
  pty::PtySession& s = *subject.s;
  s.WaitForText("Lösung", 5s);
  s.WaitQuiet(500ms, 5s);
  subject.press = [&s](bool forward) { s.SendBytes(forward ? "j" : "k"); };
  subject.shown = [&s] {
    return s.Row(0) + "|" + std::to_string(s.CursorRow()) + "," + std::to_string(s.CursorCol());
  };
  Column c;
  c.name = name;
  MeasureAtRest(subject, c);
  s.SendBytes(name == "vim" ? "\x1b:qa!\r" : "q");
  s.WaitExit(3s);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> binaries;
  for (int i = 1; i < argc; ++i) binaries.emplace_back(argv[i]);
  if (binaries.empty()) binaries.emplace_back(DAMEN_BINARY);

  std::vector<Column> columns;
  for (std::size_t i = 0; i < binaries.size(); ++i) {
    columns.push_back(MeasureDamen(binaries[i], i == 0 ? "damen" : "damen #" + std::to_string(i + 1)));
  }

  // Start to the first complete screen, every damen beside less and vim, in turns.
  std::vector<Starter> starters;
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
    // The desktop, the window with its title and bottom border, the status row.
    for (std::size_t i = 0; i < binaries.size(); ++i) {
      starters.push_back({"damen", binaries[i], {}, [](const pty::PtySession& s) {
                            return s.Row(1).find("[Lösungen zum 8-Damen-Problem]") !=
                                       std::string::npos &&
                                   s.Row(24).find("[0:0]") != std::string::npos &&
                                   !Trimmed(s.Row(0)).empty();
                          }, {}, 0});
    }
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
  }
  for (std::size_t i = 0; i < binaries.size(); ++i) {
    columns[i].firstScreenMs = Percentile(starters[i].times, 0.5);
  }
  const std::string report = ReportFile(binaries[0]);
  for (std::size_t i = binaries.size(); i < starters.size(); ++i) {
    const Starter& starter = starters[i];
    Column c;
    if (!report.empty()) {
      c = std::string(starter.name) == "vim"
              ? MeasureViewer("vim", starter.path, {"-u", "NONE", "-i", "NONE", "-n"}, report)
              : MeasureViewer(starter.name, starter.path, {}, report);
    }
    c.name = starter.name;
    c.firstScreenMs = Percentile(starter.times, 0.5);
    c.peakMiB = static_cast<double>(starter.peakKiB) / 1024.0;
    columns.push_back(c);
  }
  if (!report.empty()) std::remove(report.c_str());

  for (std::size_t i = 1; i < binaries.size(); ++i) {
    std::printf("damen #%zu: %s\n", i + 1, binaries[i].c_str());
  }
  std::printf("%-44s", "");
  for (const Column& c : columns) std::printf(" %10s", c.name.c_str());
  std::printf("   goal (first column)\n");
  bool allMet = true;
  const auto row = [&](const char* what, double Column::*field, const char* unit, double goal) {
    std::printf("%-44s", what);
    for (const Column& c : columns) {
      if (c.*field < 0) {
        std::printf(" %10s", "-");
      } else {
        std::printf(" %10.2f", c.*field);
      }
    }
    const bool met = goal <= 0 || (columns[0].*field >= 0 && columns[0].*field < goal);
    allMet = allMet && met;
    if (goal > 0) {
      std::printf("   < %g %s%s\n", goal, unit, met ? "" : "  MISSED");
    } else {
      std::printf("   %s\n", unit);
    }
  };
  row("start to first complete screen, median", &Column::firstScreenMs, "ms", 8);
  row("start to completion text, median", &Column::startMs, "ms", 0);
  row("CPU to the completion text, median", &Column::startCpuMs, "ms", 120);
  row("CPU share during a paced search", &Column::pacedCpu, "%", 5);
  row("key to screen during a paced search, median", &Column::pacedKeyMedian, "ms", 3);
  row("default pace: search done after about", &Column::pacedDone, "s", 0);
  row("idle CPU share of one core", &Column::idleCpu, "%", 0.1);
  row("idle wake-ups per second, all threads", &Column::idleWakeUps, "/s", 12);
  row("idle output to the terminal", &Column::idleBytes, "B/s", 90);
  row("key to screen at rest (150 ms apart), median", &Column::restMedian, "ms", 1);
  row("key to screen at rest, 99th percentile", &Column::restP99, "ms", 3);
  row("keys in quick succession (3-39 ms), median", &Column::quickMedian, "ms", 0);
  row("keys in quick succession, 99th percentile", &Column::quickP99, "ms", 0);
  row("Page Down/Up in quick succession, median", &Column::pageMedian, "ms", 0);
  row("Page Down/Up in quick succession, 99th pct.", &Column::pageP99, "ms", 0);
  row("peak resident memory (VmHWM)", &Column::peakMiB, "MiB", 3.5);
  return allMet ? 0 : 3;
}
