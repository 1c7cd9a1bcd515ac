// The real program's way in and way out under the pty harness, each figure one careful
// measurement:
//   - how long Escape takes to end the program with a terminal that answers the leave's
//     query and with one that has stopped answering;
//   - how long an end takes while the terminal reads nothing (its output backed up, the
//     display blocked in a write), for Escape, Ctrl+C and SIGTERM, and whether the
//     terminal is given back once it reads again;
//   - the peak resident memory when 2 MiB are typed (pasted) while the program waits for
//     the terminal's answer at start-up, against a start with nothing typed.
//
//   exit_bench [path-to-damen]
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "bench/program/ProcessStats.h"
#include "tests/support/PtySession.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using process_stats::PeakResidentKiB;

pty::Options Fast() {
  pty::Options options;
  options.args = {"--speed", "max"};
  return options;
}

void StalledEnd(const std::string& binary, const char* name,
                const std::function<void(pty::PtySession&)>& end) {
  pty::PtySession s(binary, Fast());
  if (!s.WaitForText("100% Prozent berechnet", 20s)) {
    std::printf("%-8s no completion text\n", name);
    return;
  }
  s.WaitQuiet(300ms, 3s);
  s.StopReading();
  // Paging back and forth writes far more than the terminal's queue holds.
  for (int i = 0; i < 60; ++i) {
    s.SendKey(i % 8 < 4 ? pty::Key::PageDown : pty::Key::PageUp);
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(1s);
  const auto start = Clock::now();
  end(s);
  const pty::ExitStatus status = s.WaitExit(10s);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  s.ResumeReading();
  if (status.timedOut) s.WaitExit(5s);
  s.PumpFor(200ms);
  const bool restored = !s.AltScreen() && s.MouseMode() == 0 && s.CursorVisible();
  const std::size_t strays = s.TakeNextReaderInput().size();
  std::printf(
      "%-8s stalled reader: %s after %.3f s; terminal given back: %s; %zu bytes left "
      "for the shell\n",
      name, status.timedOut ? "still running" : pty::Describe(status).c_str(), seconds,
      restored ? "yes" : "no", strays);
}

// Escape to the end of the process with a terminal that reads and answers (the leave's
// round trip), and with one that has stopped answering (its time limit).
void AnsweredEnd(const std::string& binary, bool answering) {
  pty::PtySession s(binary, Fast());
  if (!s.WaitForText("100% Prozent berechnet", 20s)) return;
  s.WaitQuiet(300ms, 3s);
  s.SetAnswering(answering);
  const auto start = Clock::now();
  s.SendKey(pty::Key::Escape);
  const pty::ExitStatus status = s.WaitExit(10s);
  std::printf("Escape, terminal %s: %s after %.3f s\n",
              answering ? "answering      " : "not answering  ", pty::Describe(status).c_str(),
              std::chrono::duration<double>(Clock::now() - start).count());
}

double StartUpPeakMiB(const std::string& binary, std::size_t typed) {
  pty::PtySession s(binary, Fast());
  // No answer to the start-up query: the program waits its whole time for one, reading
  // what is typed meanwhile.
  s.SetAnswering(false);
  if (typed > 0) {
    std::string text;
    text.reserve(typed);
    for (std::size_t i = 0; text.size() < typed; ++i) text += i % 7 == 6 ? ' ' : 'a' + i % 26;
    s.SendBytes(text);
  }
  s.WaitForText("100% Prozent berechnet", 20s);
  s.WaitQuiet(300ms, 10s);
  const long kib = PeakResidentKiB(s.Pid());
  s.SendKey(pty::Key::CtrlC);
  s.WaitExit(3s);
  return static_cast<double>(kib) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : DAMEN_BINARY;
  StalledEnd(binary, "Escape", [](pty::PtySession& s) { s.SendKey(pty::Key::Escape); });
  StalledEnd(binary, "Ctrl+C", [](pty::PtySession& s) { s.SendKey(pty::Key::CtrlC); });
  StalledEnd(binary, "SIGTERM", [](pty::PtySession& s) { s.Signal(SIGTERM); });
  AnsweredEnd(binary, true);
  AnsweredEnd(binary, false);
  std::printf("peak resident memory, nothing typed at start-up: %6.2f MiB\n",
              StartUpPeakMiB(binary, 0));
  std::printf("peak resident memory, 2 MiB typed at start-up:   %6.2f MiB\n",
              StartUpPeakMiB(binary, 2u << 20));
  return 0;
}
