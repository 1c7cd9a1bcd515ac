#pragma once
// The PC in a web page. The processor is a worker of its own (the program's main thread
// in the wasm build); the page's main thread is the monitor, keyboard and mouse, as the
// window thread is on the desktop.
//
//   - Interrupts: WebAssembly has no signals, so the compiler puts a check point on every
//     edge of the system's code (CheckPoint.cpp); there the processor takes the page's
//     interrupt requests and, every so many edges, looks at the clock and delivers the
//     ticks due (BrowserClock.h). The halt sleeps on the request word.
//   - Display: DisplayChanged and LedsChanged (interrupt context) mark the change and
//     wake the waker, a thread of its own that tells the page; the page takes a snapshot
//     and draws what changed (PageApi.cpp).
//   - Standard output (DOS) and the end of the program are kept for the page to show:
//     the program's own line when there is no mouse, the last screen when it ends.
//
// One per page.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/Host.h"

namespace pc::browser {

struct BrowserSettings {
  bool mouse = true;  ///< false: as if no mouse driver were installed
};

class BrowserHost final : public Host {
 public:
  BrowserHost() = default;
  ~BrowserHost() override = default;
  BrowserHost(const BrowserHost&) = delete;
  BrowserHost& operator=(const BrowserHost&) = delete;

  /// Attaches the host, starts the waker and the clock.
  void Start(const BrowserSettings& settings);

  // Host
  void DisplayChanged() override;
  void TimerRateChanged(double ticksPerSecond) override;
  void LedsChanged(std::uint8_t pattern) override;
  void WaitForInterrupt() override;
  bool OpenInterruptLines() override;
  void CloseInterruptLines() override;
  void WriteStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
  [[noreturn]] void Exit(std::uint8_t code, const char* message) override;
};

/// What the processor leaves for the page; read on the page's thread.
struct PageState {
  std::atomic<bool> displayDirty{true};
  std::atomic<std::uint8_t> leds{0};
  /// The waker was told and the page has not looked since.
  std::atomic<bool> wakePending{false};
  std::atomic<std::uint32_t> wakeWord{0};
  /// -1 while the program runs; its exit code once it has ended.
  std::atomic<int> exitCode{-1};
  /// Standard output and a run-time error's message, UTF-8, for the page to show.
  static constexpr std::size_t kTextCapacity = 2048;
  char output[kTextCapacity] = {};
  std::atomic<std::uint32_t> outputLength{0};
  char message[256] = {};
};

extern PageState page;

/// Async-signal-safe: tells the page (through the waker) that something changed.
void WakePage();
/// Ends the program before the machine starts (a bad query, the help): `text` is what
/// the page shows instead of the screen.
[[noreturn]] void EndBeforeStart(const char* text, int code);

}  // namespace pc::browser
