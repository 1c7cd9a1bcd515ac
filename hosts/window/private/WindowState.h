#pragma once
// Internal wiring between the window host's files. Nothing outside hosts/window/
// includes this.
//
//   WindowHost.cpp     start, the Host operations, the waker thread
//   WindowThread.cpp   the window thread: SDL, events, drawing, screenshots

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "hosts/vga/PsfFont.h"
#include "hosts/window/WindowHost.h"

namespace pc::window_host {

struct State {
  WindowSettings settings;
  vga::Font font;

  // Set in interrupt context, taken by the window thread.
  std::atomic<bool> displayDirty{true};
  std::atomic<std::uint8_t> leds{0};
  std::atomic<bool> ledsDirty{true};
  std::atomic<bool> wakePending{false};
  int wakePipe[2] = {-1, -1};
  // The foreground is halted: what changes meanwhile is told to the window thread when
  // the halt returns, from outside any handler, rather than through the waker thread.
  std::atomic<bool> halted{false};
  std::atomic<bool> changedWhileHalted{false};

  // The window thread's start: opened, or the reason it could not.
  std::mutex startMutex;
  std::condition_variable startDone;
  bool started = false;
  bool opened = false;
  std::string startError;
  bool running = false;  // the machine is attached and its clock runs: input may flow

  // A failure the program's end reports (the screenshot after completion, the display
  // lost): one line on standard error, and exit code 1 instead of 0. The first one is
  // kept: claimed, written, then published, so that the end (perhaps in interrupt
  // context) only reads it.
  std::atomic<bool> endErrorClaimed{false};
  std::atomic<bool> endFailed{false};
  std::string endError;

  // For tests.
  std::atomic<std::uint64_t> framesPresented{0};
  std::atomic<std::uint64_t> presentedGeneration{0};
  std::atomic<std::uint64_t> frameCpuNs{0};  // the window thread's time on snapshot to present
  std::mutex titleMutex;
  std::string title;
};

extern State& g;

/// The SDL event type the waker posts; registered before the window thread starts.
extern std::uint32_t gWakeEvent;

/// The window thread's body: opens the window, reports through startDone, then runs.
void WindowThread();

/// Async-signal-safe: wakes the window thread (once until it has looked).
void Wake();

/// Keeps `line` (without "damen: ") as what the end reports, unless one is kept already.
void KeepEndError(const std::string& line);

}  // namespace pc::window_host
