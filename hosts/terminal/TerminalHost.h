#pragma once
// The real program's host: the user's terminal is the PC's monitor, keyboard and mouse,
// POSIX signals are its interrupt lines and an interval timer its clock.
//
//   - The foreground is the main thread; the clock and the interrupt line are the
//     signal clock (hosts/clock): the timer signal delivers every tick due, and the
//     input thread raises the interrupt request signal after queueing scan codes or
//     mouse reports.
//   - A display thread, woken through a pipe, writes each new frame in one write().
//   - Every way out (Exit, SIGTERM/SIGHUP/SIGINT, a crash signal, the terminal going
//     away) puts the terminal back as it was found, with bytes prepared in advance so
//     the restore is async-signal-safe.
//   - Job control: SIGTSTP, SIGTTIN and SIGTTOU give the terminal back the same way and
//     stop the process; SIGCONT takes it over again (in the foreground only) and repaints
//     the whole screen. Ticks that fell due while stopped are dropped, not caught up.
//
// One per process: the signal handlers reach it through a global.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "hosts/terminal/FrameEncoder.h"
#include "platform/Host.h"

namespace pc {

/// What the user may override when the terminal misjudges itself.
struct TerminalSettings {
  /// The colours to write with; none: judged from TERM and COLORTERM.
  std::optional<term::ColourMode> colours;
  /// False: run as if no mouse driver were installed, leaving the terminal untouched.
  bool mouse = true;
  /// The program's name: after the end, a terminal smaller than the screen is told on
  /// standard error under it (ShortTerminalLine). None: nothing is told.
  const char* name = nullptr;
};

/// The line told after the end when the terminal has fewer columns or rows than the
/// screen (80×25), naming what was missing; empty when it had room. Async-signal-safe.
struct ShortTerminalLine {
  char text[192] = {};
  std::size_t length = 0;
};
ShortTerminalLine ShortTerminalLineFor(const char* name, int columns, int rows);

class TerminalHost final : public Host {
 public:
  TerminalHost() = default;
  ~TerminalHost() override = default;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  /// Attaches the host and starts the clock. When standard input and output are a
  /// terminal (and TERM is not "dumb") it takes the terminal over and the mouse driver
  /// is present; true. Otherwise the mouse is absent and the terminal is not touched;
  /// false.
  bool Start(const TerminalSettings& settings = {});
  /// Attaches the host with the mouse present and the clock running, but reads and
  /// writes no terminal: for measuring what the host itself costs.
  void StartWithoutTerminal();

  // Host
  void DisplayChanged() override;
  void TimerRateChanged(double ticksPerSecond) override;
  void WaitForInterrupt() override;
  bool OpenInterruptLines() override;
  void CloseInterruptLines() override;
  void WriteStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
  [[noreturn]] void Exit(std::uint8_t code, const char* message) override;
};

/// The colours a terminal can show, judged from TERM and COLORTERM (either may be null).
term::ColourMode ColourModeFor(const char* term, const char* colorTerm);

}  // namespace pc
