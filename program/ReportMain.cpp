#include "program/ReportMain.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "solver/Search.h"

namespace {

constexpr int kWriteFailed = 1;

// A reader that has gone: the process ends the way SIGPIPE ends it when nobody ignores
// the signal (then the write never returns), so that the caller's shell sees the same.
[[noreturn]] void EndForClosedPipe() {
  ::signal(SIGPIPE, SIG_DFL);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);  // SIGPIPE was blocked
}

void ReportWriteError(int error) {
  const std::string line =
      std::string("damen: Schreibfehler auf der Standardausgabe: ") + std::strerror(error) + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// 0 when all of `bytes` went out, else the error.
int WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int Failed(int error) {
  if (error == EPIPE) EndForClosedPipe();
  ReportWriteError(error);
  return kWriteFailed;
}

// Standard output as the report's file. A write error ends the process where it happens:
// the search has nothing to give back, and a report cut short must not end with 0.
class StandardOutputReport final : public TextReport {
 public:
  using TextReport::TextReport;

 protected:
  void Write(std::string_view bytes) override {
    if (const int error = WriteAll(bytes)) ::_exit(Failed(error));
  }
};

}  // namespace

int PrintText(std::string_view text) {
  const int error = WriteAll(text);
  return error == 0 ? 0 : Failed(error);
}

int WriteReport(TextEncoding encoding) {
  StandardOutputReport report(encoding);
  ResetSearch();
  SetSearchOutput(&report);
  RunSearch();
  SetSearchOutput(nullptr);
  report.Finish();
  return 0;
}
