#pragma once
// The PC in a window on the desktop: an SDL window is its monitor, keyboard and mouse;
// the clock and the interrupt line are the signal clock's (hosts/clock), as on the
// terminal host.
//
//   - The foreground is the main thread. One host thread, the window thread, owns
//     everything of SDL: it opens the window, takes its events, and draws the screen when
//     video memory, the cursor or a blink phase that shows has changed. Keys and mouse
//     reports it queues for the devices and raises the interrupt request signal.
//   - DisplayChanged and LedsChanged arrive in interrupt context; they only mark the
//     change and write a byte to a pipe (async-signal-safe). A small waker thread turns
//     that byte into an SDL event, which is what the window thread sleeps on. While the
//     foreground is halted they only mark it, and WaitForInterrupt pushes the event when
//     the halt returns: at rest the waker never wakes.
//   - Closing the window plays the Pause key, so the program ends through its own
//     shutdown chain; closing it a second time ends the process at once.
//   - SIGTERM, SIGINT, SIGHUP and SIGQUIT end the process by the signal, as on the terminal
//     host (SDL installs no handlers of its own); a screenshot being written is removed.
//
// One per process.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "hosts/vga/MouseMapper.h"
#include "platform/Host.h"

namespace pc {

struct WindowSettings {
  std::string fontPath;  ///< empty: Debian's console font (window::kDefaultFontPath)
  vga::Aspect aspect = vga::Aspect::Exact;
  bool characterKeys = false;  ///< typed characters instead of physical keys
  bool mouse = true;           ///< false: as if no mouse driver were installed
  /// When set: once `finished` holds for the screen (and the screen has been still for a
  /// moment), the screen is written there as a PNG and the program is ended as by Pause.
  std::string screenshotPath;
  std::function<bool(const DisplaySnapshot&)> finished;
};

class WindowHost final : public Host {
 public:
  WindowHost() = default;
  ~WindowHost() override = default;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  /// Loads the font, attaches the host, opens the window and starts the clock; the mouse
  /// driver is present unless the settings say otherwise. False (nothing attached, nothing opened)
  /// when the font or the window cannot be had; `error` is one line saying why.
  bool Start(const WindowSettings& settings, std::string& error);

  // Host
  void DisplayChanged() override;
  void TimerRateChanged(double ticksPerSecond) override;
  void LedsChanged(std::uint8_t pattern) override;
  void WaitForInterrupt() override;
  bool OpenInterruptLines() override;
  void CloseInterruptLines() override;
  void WriteStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
  [[noreturn]] void Exit(std::uint8_t code, const char* message) override;

  // For tests and benchmarks: what the window shows, read from another thread.
  /// Frames presented so far.
  static std::uint64_t FramesPresented();
  /// The window's title now.
  static std::string Title();
  /// The generation (DisplaySnapshot::generation) of the frame presented last.
  static std::uint64_t PresentedGeneration();
  /// The window thread's processor time spent so far on bringing frames to the window
  /// (snapshot, drawing the changed cells, presenting), in nanoseconds.
  static std::uint64_t FrameCpuNanoseconds();
};

/// The window's title for an LED pattern (bit 0 Scroll Lock, 1 Num Lock, 2 Caps Lock).
std::string WindowTitleFor(std::uint8_t leds);

}  // namespace pc
