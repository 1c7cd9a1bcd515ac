/*
 * Runs the host's life on the main thread: it takes the terminal over, starts the display and
 * input threads, passes clock and interrupt calls on to the signal clock, and gives the terminal
 * back at the end. All parts share the global g, which signal handlers and both threads reach too.
 * Start must come first, since it attaches the host and installs the handlers before the terminal
 * is touched. From then on a screen change goes either to the display thread or, during a halt, to
 * the frame shown when the halt ends. Exit restores the terminal before it prints anything.
 */
#include "hosts/terminal/TerminalHost.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "hosts/terminal/private/HostState.h"
#include "platform/Cp437.h"

namespace pc {
namespace terminal_host {

State g;

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Carries on after a partial write and after a signal. Any other error drops the rest silently, so
// callers cannot tell whether everything went out.
void WriteAll(int fd, const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    const ssize_t n = write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
}

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(signal, &sa, nullptr);
}

// The set is shared: StartThreads keeps these signals off the host threads, and ShowFrameNow holds
// them back while it writes a frame.
sigset_t MainThreadSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, kTimerSignal);
  sigaddset(&set, kInterruptSignal);
  sigaddset(&set, SIGCONT);
  for (int s : kEndSignals) sigaddset(&set, s);
  for (int s : kStopSignals) sigaddset(&set, s);
  return set;
}

namespace {

void StartThreads() {
  // The host threads must never take the interrupt signals, the end signals or job
  // control (nor the resize, which only wakes the display).
  sigset_t set = MainThreadSignals();
  sigset_t old;
  sigaddset(&set, SIGWINCH);
  // A new thread inherits its creator's mask, so blocking here covers both threads from their
  // first instruction. Restoring the old mask afterwards affects this thread alone.
  pthread_sigmask(SIG_BLOCK, &set, &old);
  std::thread(DisplayLoop).detach();
  std::thread(InputLoop).detach();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool TakeTerminal() {
  // A stop asked for while the terminal is being taken waits until it is taken.
  sigset_t jobControl;
  sigset_t old;
  sigemptyset(&jobControl);
  for (int s : kStopSignals) sigaddset(&jobControl, s);
  sigaddset(&jobControl, SIGCONT);
  pthread_sigmask(SIG_BLOCK, &jobControl, &old);
  if (!EnterModes()) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return false;
  }
  // Both preparations come before the threads: DisplayLoop reads the colours once as it starts and
  // polls the wake pipe that PrepareDisplay opens.
  PrepareInput();
  PrepareDisplay();
  StartThreads();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return true;
}

bool IsTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  const char* term = getenv("TERM");
  // An unset TERM still counts as a terminal; ColourModeFor then falls back to 16 colours unless
  // COLORTERM says more.
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

void InstallHandlers() {
  signal_clock::Install();
  InstallEndHandlers();
}

}  // namespace
}  // namespace terminal_host

using namespace terminal_host;

// The order decides: "linux" gets 16 colours even with COLORTERM=truecolor, while "xterm-256color"
// with COLORTERM=truecolor gets true colour, not the palette of 256.
term::ColourMode ColourModeFor(const char* termName, const char* colorTerm) {
  if (termName != nullptr && std::strcmp(termName, "linux") == 0)
    return term::ColourMode::Palette16;
  if (colorTerm != nullptr &&
      (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0)) {
    return term::ColourMode::TrueColour;
  }
  if (termName != nullptr && std::strstr(termName, "256color") != nullptr) {
    return term::ColourMode::Palette256;
  }
  return term::ColourMode::Palette16;
}

// Only the dimension that falls short is named. With 80 columns and 24 rows the line reads "24
// Zeilen, die letzte Zeile fehlte"; with 72 and 24 it names "24 Zeilen und 72 Spalten" and ends in
// "fehlten". A size of zero or less counts as unknown and gives an empty line.
ShortTerminalLine ShortTerminalLineFor(const char* name, int columns, int rows) {
  ShortTerminalLine line;
  constexpr int kColumns = 80;
  constexpr int kRows = 25;
  const int missingColumns = kColumns - columns;
  const int missingRows = kRows - rows;
  if (columns <= 0 || rows <= 0 || (missingColumns <= 0 && missingRows <= 0)) return line;
  // Text that does not fit is cut off. The last byte is never written, so the zero-filled buffer
  // stays terminated.
  const auto add = [&line](const char* text) {
    while (*text != 0 && line.length + 1 < sizeof line.text) line.text[line.length++] = *text++;
  };
  // Digits are filled in from the end of the buffer, lowest first: 24 stores '4', then '2' before
  // it. This needs no allocation or stdio, which would not be async-signal-safe.
  const auto number = [&add](int n) {
    char digits[12];
    int at = sizeof digits - 1;
    digits[at] = 0;
    do {
      digits[--at] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0 && at > 0);
    add(digits + at);
  };
  // "24 Zeilen", "1 Spalte"
  const auto count = [&](int n, const char* one, const char* many) {
    number(n);
    add(" ");
    add(n == 1 ? one : many);
  };
  // "die letzte Zeile", "die letzten 5 Zeilen"
  const auto missing = [&](int n, const char* one, const char* many) {
    if (n == 1) {
      add("die letzte ");
      add(one);
    } else {
      add("die letzten ");
      count(n, one, many);
    }
  };
  add(name);
  add(": das Terminal hat ");
  if (missingRows > 0) count(rows, "Zeile", "Zeilen");
  if (missingRows > 0 && missingColumns > 0) add(" und ");
  if (missingColumns > 0) count(columns, "Spalte", "Spalten");
  add(", ");
  if (missingRows > 0) missing(missingRows, "Zeile", "Zeilen");
  if (missingRows > 0 && missingColumns > 0) add(" und ");
  if (missingColumns > 0) missing(missingColumns, "Spalte", "Spalten");
  const bool plural =
      (missingRows > 0 && missingColumns > 0) || missingRows > 1 || missingColumns > 1;
  add(plural ? " fehlten" : " fehlte");
  add("; 80×25 zeigt alles\n");
  return line;
}

bool TerminalHost::Start(const TerminalSettings& settings) {
  g.colourOverride = settings.colours;
  g.name = settings.name;
  AttachHost(this);
  InstallHandlers();
  // The order of the tests matters: with the mouse switched off, TakeTerminal is never reached and
  // no host thread starts.
  const bool terminal = settings.mouse && IsTerminal() && TakeTerminal();
  SetMousePresent(terminal);
  signal_clock::Start();
  if (terminal) WakeDisplay();
  return terminal;
}

void TerminalHost::StartWithoutTerminal() {
  AttachHost(this);
  InstallHandlers();
  SetMousePresent(true);
  signal_clock::Start();
}

void TerminalHost::TimerRateChanged(double ticksPerSecond) {
  signal_clock::RateChanged(ticksPerSecond);
}

void TerminalHost::WaitForInterrupt() {
  // Counted before the mark: a handler that draws after it must end the halt, or its
  // frame would wait for the next interrupt.
  const std::uint64_t before = DeliveredInterrupts();
  g.halted.store(true);
  signal_clock::Halt(before);
  g.halted.store(false);
  // The halted mark is cleared before the flag is taken, so a handler drawing in between wakes the
  // display thread instead of setting a flag nobody reads until the next halt. Several changes in
  // one halt make one frame.
  if (g.changedWhileHalted.exchange(false)) ShowFrameNow();
}

bool TerminalHost::OpenInterruptLines() {
  return signal_clock::OpenLines();
}

void TerminalHost::CloseInterruptLines() {
  signal_clock::CloseLines();
}

void TerminalHost::DisplayChanged() {
  if (g.halted.load()) {
    g.changedWhileHalted.store(true);
  } else {
    WakeDisplay();
  }
}

void TerminalHost::WriteStandardOutput(const std::uint8_t* bytes, std::size_t count) {
  // While the terminal is ours the line waits, to be written once it is given back.
  cp437::DosTextToUtf8(bytes, count, [](const std::uint8_t* text, std::size_t length) {
    if (g.terminal && g.terminalState.load() < kClosing) {
      const std::size_t at = g.pendingLength.load();
      // Output beyond the buffer's room is dropped. The length is stored only after the copy, so
      // it never covers bytes not yet in place.
      const std::size_t take = std::min(length, sizeof g.pendingOutput - at);
      std::memcpy(g.pendingOutput + at, text, take);
      g.pendingLength.store(at + take);
    } else {
      WriteAll(STDOUT_FILENO, text, length);
    }
  });
}

void TerminalHost::Exit(std::uint8_t code, const char* message) {
  RestoreTerminal();
  if (message != nullptr) {
    WriteAfterLeaving(STDERR_FILENO, message, std::strlen(message));
    WriteAfterLeaving(STDERR_FILENO, "\n", 1);
  }
  // What the user may not have seen, once the terminal is theirs again.
  winsize size{};
  if (g.terminal && g.name != nullptr && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    const ShortTerminalLine line = ShortTerminalLineFor(g.name, size.ws_col, size.ws_row);
    if (line.length > 0) WriteAfterLeaving(STDERR_FILENO, line.text, line.length);
  }
  // Ends the process without running exit handlers or static destructors, as the detached threads
  // may still be using the globals.
  _exit(code);
}

}  // namespace pc
