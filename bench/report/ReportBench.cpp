// The text report at full speed: the real binary started with --report and its standard
// output read through a pipe, timed from the fork to the first byte, the last byte and
// the exit; and, as `| head -n 1` does it, the time from closing the pipe after the
// first line to the writer's end. A plain main: each run is one start of the process, which a
// benchmark library's loop would only blur.
//
//   report_bench [runs] [path-to-damen]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
  double firstByte = 0;  // milliseconds from the fork
  double lastByte = 0;
  double exit = 0;
  std::size_t bytes = 0;
  bool ok = false;
  double afterClose = 0;  // from closing the pipe to the exit, when stopped early
};

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

Times RunOnce(const char* binary, const std::vector<std::string>& args, bool firstLineOnly) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<std::string> all{binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
  }
  close(out[1]);
  Times t;
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    const Clock::time_point now = Clock::now();
    if (t.bytes == 0) t.firstByte = Ms(start, now);
    t.lastByte = Ms(start, now);
    t.bytes += static_cast<std::size_t>(n);
    if (firstLineOnly) break;  // a block holds far more than the first line
  }
  const Clock::time_point closed = Clock::now();
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  t.exit = Ms(start, Clock::now());
  t.afterClose = Ms(closed, Clock::now());
  t.ok = firstLineOnly ? WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE
                       : WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  const char* binary = argc > 2 ? argv[2] : DAMEN_BINARY;
  const std::vector<std::vector<std::string>> variants = {{"--report"},
                                                          {"--report", "--encoding=cp437"}};
  std::printf("%-32s %8s %10s %10s %10s %10s\n", "damen", "bytes", "first ms", "last ms", "(max)",
              "exit ms");
  for (const auto& args : variants) {
    std::vector<double> first, last, exit;
    std::size_t bytes = 0;
    for (int i = 0; i < runs; ++i) {
      const Times t = RunOnce(binary, args, false);
      if (!t.ok) {
        std::fprintf(stderr, "report_bench: a run did not end with exit code 0\n");
        return 1;
      }
      first.push_back(t.firstByte);
      last.push_back(t.lastByte);
      exit.push_back(t.exit);
      bytes = t.bytes;
    }
    std::string name;
    for (const std::string& a : args) name += a + " ";
    std::printf("%-32s %8zu %10.1f %10.1f %10.1f %10.1f\n", name.c_str(), bytes, Median(first),
                Median(last), *std::max_element(last.begin(), last.end()), Median(exit));
  }
  std::vector<double> afterClose;
  for (int i = 0; i < runs; ++i) {
    const Times t = RunOnce(binary, {"--report"}, true);
    if (!t.ok) {
      std::fprintf(stderr, "report_bench: the writer did not end by SIGPIPE\n");
      return 1;
    }
    afterClose.push_back(t.afterClose);
  }
  std::printf("reader gone after the first block: writer ends %.2f ms later (max %.2f)\n",
              Median(afterClose), *std::max_element(afterClose.begin(), afterClose.end()));
  std::printf("(medians of %d runs; goal: the last byte within 150 ms of the start)\n", runs);
  return 0;
}
