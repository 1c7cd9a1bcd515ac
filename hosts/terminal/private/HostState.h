#pragma once
// Internal wiring between the terminal host's files. Nothing outside hosts/terminal/
// includes this.
//
//   TerminalHost.cpp     taking the terminal over, the threads, the Host operations
//   TerminalModes.cpp    raw mode and the modes, giving the terminal back, job control
//   TerminalDisplay.cpp  the display thread and its write permission
//   TerminalInput.cpp    the input thread and the keyboard protocol query

#include <pthread.h>
#include <termios.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "hosts/clock/SignalClock.h"
#include "hosts/terminal/FrameEncoder.h"

namespace pc::terminal_host {

using signal_clock::kInterruptSignal;
using signal_clock::kTimerSignal;
inline constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Job control: give the terminal back and stop; take it over again when continued.
inline constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Everything the signal handlers touch. Fields written by the foreground and read by
// handlers on the same thread are atomics (lock-free) so each access is one step.
struct State {
  bool terminal = false;       // the terminal was taken over
  const char* name = nullptr;  // the program's, for the line about a short terminal
  termios savedTermios{};
  std::atomic<bool> kittyPushed{false};  // pushed whenever the terminal is ours
  // Who has the terminal (TerminalState). The final restore and a stop both claim it by
  // compare-and-swap from a settled state; whoever finds it passing waits.
  std::atomic<int> terminalState{0};
  std::atomic<bool> continued{false};  // SIGCONT seen since the last stop signal
  std::atomic<int> displayGate{0};     // the display thread's write permission (DisplayGate)

  // Leaving. The terminal once more, non-blocking and private to the leave (its flag is
  // not the shell's), so that no write or read on the way out can wait; -1 if it could
  // not be opened (the leave then writes to standard output as it is).
  int terminalFd = -1;
  std::atomic<bool> answersQueries{false};  // it answered device attributes at start
  // Input is being drained for a leave: the input thread drops what it reads and says
  // when the terminal's answer has come.
  std::atomic<bool> draining{false};
  std::atomic<bool> drainAnswered{false};

  // Display.
  int wakePipe[2] = {-1, -1};
  std::atomic<bool> wakePending{false};
  std::atomic<bool> resizePending{true};
  // The processor thread is halted: a change its handlers make is shown by that thread
  // itself when the halt ends, rather than by waking the display thread.
  std::atomic<bool> halted{false};
  std::atomic<bool> changedWhileHalted{false};
  term::ColourMode colours = term::ColourMode::Palette16;
  std::optional<term::ColourMode> colourOverride;  // from the command line
  bool erasesInColour = false;                     // terminfo's bce

  // Standard output while the terminal is ours: kept for after the restore.
  std::uint8_t pendingOutput[2048] = {};
  std::atomic<std::size_t> pendingLength{0};
};

extern State g;

/// Finds the answer to a device attributes query (`CSI ? … c`) in the terminal's input,
/// across reads. Async-signal-safe.
class AnswerScanner {
 public:
  /// True when an answer ends within these bytes.
  bool Feed(const std::uint8_t* bytes, std::size_t count) {
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t b = bytes[i];
      if (b == 0x1B) {
        state_ = kEscape;
      } else if (state_ == kEscape) {
        state_ = b == '[' ? kBracket : kIdle;
      } else if (state_ == kBracket) {
        state_ = b == '?' ? kParameters : kIdle;
      } else if (state_ == kParameters) {
        found = found || b == 'c';
        if ((b < '0' || b > '9') && b != ';') state_ = kIdle;
      }
    }
    return found;
  }

 private:
  enum : std::uint8_t { kIdle, kEscape, kBracket, kParameters };
  std::uint8_t state_ = kIdle;
};

enum TerminalState : int {
  kHeld,       // ours: raw mode, alternate screen, mouse reporting
  kSwitching,  // being given back for a stop, or taken over again after one
  kReleased,   // given back while the process is stopped
  kClosing,    // being given back for good
  kClosed,
};

enum DisplayGate : int {
  kGateIdle,
  kGateWriting,
  kGateClosed,  // for good
  kGatePaused,  // while the terminal is given back for a stop
};

// ---- shared helpers (TerminalHost.cpp); async-signal-safe
std::int64_t MonotonicNs();
void WriteAll(int fd, const void* data, std::size_t count);
void Install(int signal, void (*handler)(int), int flags);
/// The signals whose handlers run on the main thread only: the clock's two, SIGCONT, the
/// end signals and job control.
sigset_t MainThreadSignals();

// ---- modes (TerminalModes.cpp)
/// Raw mode, the job control handlers and the modes on; false when the terminal's
/// settings cannot be read or changed (nothing was changed then).
bool EnterModes();
/// Pushes the keyboard protocol flags, marking them pushed first so a racing restore pops.
void PushKeyboardProtocol();
/// Gives the terminal back for good, within a bounded time whatever the terminal does.
/// Async-signal-safe; a second caller waits for the first.
void RestoreTerminal();
/// Writes a last message after the restore: to the terminal without waiting on it when
/// `fd` is the terminal, else as it comes. Async-signal-safe.
void WriteAfterLeaving(int fd, const void* data, std::size_t count);
/// The process group is not the terminal's foreground.
bool InBackground();
void InstallEndHandlers();

// ---- display (TerminalDisplay.cpp)
/// Colours, the wake pipe and the window-size handler, before the display thread starts.
void PrepareDisplay();
/// Async-signal-safe.
void WakeDisplay();
/// Keeps the display out of the terminal (kGateClosed for good, kGatePaused for a stop),
/// after waiting up to `untilNs` (monotonic) for a write in progress to finish; false
/// when it had to cut the write short (the terminal was not taking it). Async-signal-safe.
bool CloseDisplay(DisplayGate gate, std::int64_t untilNs);
/// Lets a display paused for a stop write again, and repaints the whole screen.
/// Async-signal-safe.
void ReopenDisplay();
void DisplayLoop();
/// On the processor thread, outside its handlers: writes the newest frame at once when
/// the terminal takes it whole and the display thread is idle, else wakes that thread.
void ShowFrameNow();

// ---- input (TerminalInput.cpp)
/// Asks for the keyboard protocol (pushing it when there) and hands the keys typed
/// meanwhile to the keyboard, before the input thread starts.
void PrepareInput();
void InputLoop();

}  // namespace pc::terminal_host
