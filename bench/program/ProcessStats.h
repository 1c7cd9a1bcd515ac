#pragma once
// What /proc tells of a running program, for the benchmarks that measure the real binary.

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace process_stats {

// CPU time of all the process's threads, in nanoseconds (the schedulers' own count,
// finer than the clock ticks of /proc/<pid>/stat).
inline double ThreadsCpuNs(pid_t pid) {
  double total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

// Wake-ups of all threads: each voluntary context switch is a thread going to sleep, to
// be woken again. (Involuntary ones are preemptions, which a loaded machine adds.)
inline long long WakeUps(pid_t pid) {
  long long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        total += std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  return total;
}

inline long PeakResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace process_stats
