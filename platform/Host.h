#pragma once
// The machine's outside world. The devices (Pc.h) are one core shared by every host;
// a host gives them a monitor, a keyboard, a mouse, a clock and a process to end:
//   - TerminalHost (hosts/terminal): the user's terminal, for the real program;
//   - WindowHost (hosts/window): a window on the desktop, for the real program;
//   - HeadlessHost (hosts/headless): nothing asynchronous, for tests.

#include <cstddef>
#include <cstdint>

namespace pc {

/// What the devices tell their host. Calls marked "interrupt context" may arrive inside
/// a signal handler on the main thread and must be async-signal-safe.
class Host {
 public:
  virtual ~Host() = default;

  /// Video memory, the cursor registers or the video mode changed (interrupt context).
  virtual void DisplayChanged() {}
  /// Timer channel 0 was reprogrammed; it now ticks this often per second.
  virtual void TimerRateChanged(double ticksPerSecond) { (void)ticksPerSecond; }
  /// Every write to an I/O port, after the device has taken it (interrupt context).
  virtual void PortWritten(std::uint16_t port, std::uint8_t value) {
    (void)port;
    (void)value;
  }
  /// The keyboard was told a new LED pattern (interrupt context).
  virtual void LedsChanged(std::uint8_t pattern) { (void)pattern; }
  /// The foreground halts: return after at least one interrupt has been delivered.
  virtual void WaitForInterrupt() = 0;
  /// An interrupt handler enabled interrupts (interrupt context). A host that keeps its
  /// own interrupt lines shut while a handler runs lets them in from here until that
  /// handler returns, so that nothing nests where the PC would not nest it either; true
  /// when it did, and CloseInterruptLines follows at the handler's return.
  virtual bool OpenInterruptLines() { return false; }
  virtual void CloseInterruptLines() {}
  /// Standard output (DOS). `bytes` are code page 437.
  virtual void WriteStandardOutput(const std::uint8_t* bytes, std::size_t count) = 0;
  /// The program ends with this exit code (the exit procedures have run). `message`, when
  /// not null, is a run-time error to tell the user once the terminal is given back.
  /// May be called in interrupt context. Must not return.
  [[noreturn]] virtual void Exit(std::uint8_t code, const char* message) = 0;
};

/// Puts a host behind the devices and resets every device to its power-on state
/// (video mode 3, blank screen, timer at 18.2 Hz with the BIOS handlers on vectors 8 and
/// 9, empty keyboard and mouse queues, interrupts enabled). Null detaches.
void AttachHost(Host* host);
Host* CurrentHost();

// ---------------------------------------------------------------------------------
// The host's side of the devices.
//
// Queue* may be called from any one host thread at a time (single producer); they never
// block and drop what does not fit. RaiseInterrupts, TimerTick and ServiceInterrupts run
// on the main thread only, typically in the signal handler that stands for the
// interrupt line.

/// Scan-code bytes for the keyboard controller, sent to the program one per interrupt.
/// The bytes of one call are queued whole, or dropped whole when they do not fit.
void QueueKeyboardBytes(const std::uint8_t* bytes, std::size_t count);
/// A mouse report in pixels of the driver's virtual screen; clamped to the driver's range.
/// Its number among the reports queued since power-on, from 1; 0 when it did not fit.
std::uint64_t QueueMouseReport(std::uint16_t x, std::uint16_t y, std::uint16_t buttons);
/// How many of the reports queued so far the program has seen: every report up to the
/// last one the driver had handled when the program last took the state (MouseStateTaken
/// in Pc.h), and any report the driver passed no event procedure while nothing else
/// waited to be taken. Until the program first takes the state, every report queued
/// counts as seen. Any thread.
std::uint64_t MouseReportsSeen();
/// Whether a mouse driver answers the reset call (set before the program starts).
void SetMousePresent(bool present);
/// The BIOS keyboard flag byte the program finds at start.
void SetBiosKeyboardFlags(std::uint8_t flags);

/// The processor's pace for the work the program reports (ReportWork in Pc.h): units per
/// second, 0 for full speed (the power-on state). A host that keeps real time holds the
/// foreground back to it, with a PaceGovernor (PaceGovernor.h).
void SetPace(std::uint64_t unitsPerSecond);
std::uint64_t Pace();
/// What the program last reported of its work.
struct WorkState {
  bool active;         // reported and not ended
  std::uint64_t done;  // units
};
WorkState CurrentWork();
/// The foreground may be held back for the pace now: interrupts are enabled, no device
/// operation is in progress, and the guards of the program and of its work agree. A
/// host asks again while it holds the foreground, and lets it go once this turns false.
/// Interrupt context.
bool ForegroundMayWait();
/// Brings a governor up to date with the pace and the work reported (interrupt context).
class PaceGovernor;
void FollowWork(PaceGovernor& governor, std::int64_t nowNs);

/// Moves queued keyboard bytes and mouse reports into their devices and delivers every
/// interrupt request that is pending (or latches them while interrupts are disabled).
void ServiceInterrupts();
/// While held, queued keyboard bytes and mouse reports stay in their queues (the devices
/// take nothing more at an end of interrupt either): a host delivering ticks that fell
/// due before the input came keeps it out of them. ServiceInterrupts after letting go.
/// Main thread.
void HoldQueuedInput(bool held);
/// One tick of timer channel 0: raises IRQ 0 and delivers it if it can be.
void TimerTick();
/// Ticks per second that timer channel 0 is programmed for.
double TimerRate();
/// Count of interrupts delivered so far (any line); lets a host's halt tell when one came.
std::uint64_t DeliveredInterrupts();
/// A tick raised earlier waits to be taken (interrupts disabled, or the line still in
/// service): a further TimerTick now would merge with it, and one tick would be lost.
bool TimerTickPending();
/// What the program's hook (SetShowHorizon in Pc.h) says: how many ticks, the next one
/// counted as 1, may pass before one may change what the machine shows; 0 without a
/// hook. Interrupt context.
std::uint32_t TicksUntilShown();

/// What the monitor shows: colour text memory and the cursor, taken consistently.
/// Safe to call from any other thread at any time; it waits out a write in progress, so
/// it must not be called on the main thread from inside an interrupt (a signal handler).
struct DisplaySnapshot {
  std::uint8_t cells[4000];  // character, attribute, row after row
  bool cursorVisible;
  std::uint16_t cursorOffset;  // cell index, row × 80 + column
  std::uint8_t cursorStart;    // first and last scan line of the cursor (CRTC 0Ah/0Bh,
  std::uint8_t cursorEnd;      // bits 4-0) in the adapter's 8-line cell
  std::uint8_t videoMode;
  std::uint64_t generation;  // changes whenever anything above changed
};
void TakeDisplaySnapshot(DisplaySnapshot& snapshot);

}  // namespace pc
