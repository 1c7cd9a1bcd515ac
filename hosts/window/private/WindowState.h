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

  // The window thread's start: opened, or the reason it could not.
  std::mutex startMutex;
  std::condition_variable startDone;
  bool started = false;
  bool opened = false;
  std::string startError;
  bool running = false;  // the machine is attached and its clock runs: input may flow

  // Screenshot after completion: a failure becomes the exit code 1 and a message.
  std::atomic<bool> screenshotFailed{false};
  char screenshotError[512] = {};

  // For tests.
  std::atomic<std::uint64_t> framesPresented{0};
  std::atomic<std::uint64_t> presentedGeneration{0};
  std::atomic<std::uint64_t> frameCpuNs{0};  // the window thread's time on snapshot to present
  std::mutex titleMutex;
  std::string title;
};

extern State g;

/// The SDL event type the waker posts; registered before the window thread starts.
extern std::uint32_t gWakeEvent;

/// The window thread's body: opens the window, reports through startDone, then runs.
void WindowThread();

/// Async-signal-safe: wakes the window thread (once until it has looked).
void Wake();

}  // namespace pc::window_host
