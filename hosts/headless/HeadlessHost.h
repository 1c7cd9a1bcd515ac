#pragma once
// The headless host: the machine with nothing asynchronous, for tests. A test creates
// one (which attaches it and resets every device), then drives the machine by hand:
// ticks the timer, types scan codes, moves the mouse, and reads video memory, the
// cursor, the LEDs and every port write. Ending the program throws ProgramEnded, so a
// test can catch an exit and inspect the machine afterwards.
//
// Time here is the machine's own: each tick moves it on by one timer period. With a pace
// set (SetPace in Host.h) a tick that finds the foreground running may hold it back as
// the real hosts do; the headless host then delivers the ticks of that wait at once and
// records it, so a test can run a paced program without waiting for it. A wait ends
// early, as the real hosts' do, once a tick in it leaves the foreground unable to wait.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Host.h"
#include "platform/Inspection.h"
#include "platform/PaceGovernor.h"
#include "platform/Pc.h"

namespace pc {

/// Thrown by the headless host where the real program's process would end.
struct ProgramEnded {
  std::uint8_t code;
  std::string message;  // the run-time error's message, empty for a normal end
};

/// A wait the pace imposed on the foreground, in the headless machine's time.
struct PaceWait {
  std::int64_t fromNs;
  std::int64_t untilNs;
};

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const PortWrite&) const = default;
};

class HeadlessHost final : public Host {
 public:
  HeadlessHost();
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // ---- driving the machine
  /// `count` timer ticks, each delivered at once when interrupts are enabled.
  void Tick(int count = 1);
  /// Scan-code bytes into the keyboard controller; delivered one per interrupt.
  void Type(std::initializer_list<std::uint8_t> bytes);
  void Type(const std::vector<std::uint8_t>& bytes);
  /// A mouse report at a pixel position, or at a text cell (pixel 8c, 8r).
  void MouseAtPixel(std::uint16_t x, std::uint16_t y, std::uint16_t buttons);
  void MouseAtCell(std::uint16_t column, std::uint16_t row, std::uint16_t buttons);
  void SetKeyboardAnswer(KeyboardAnswer answer);
  /// What WaitForInterrupt does; by default one timer tick.
  std::function<void()> onWait;
  /// Called after every port write, inside the device operation (a keyboard port write
  /// holds the device latch), as an interrupt arriving there would be.
  std::function<void(std::uint16_t port, std::uint8_t value)> onPortWrite;

  // ---- reading it
  std::vector<std::uint8_t> Video() const;  // 4000 bytes
  std::uint8_t CharAt(int column, int row) const;
  std::uint8_t AttrAt(int column, int row) const;
  /// Row `row` of the screen as code page 437 bytes (80 characters).
  std::string RowText(int row) const;
  /// The whole screen as 25 lines of UTF-8 text, for readable golden screens.
  std::string ScreenUtf8() const;
  bool CursorVisible() const;
  std::uint16_t CursorOffset() const;
  std::uint8_t Leds() const;
  MouseDriverInfo MouseDriver() const;
  /// The BIOS time-of-day count, which only the power-on timer handler advances.
  std::uint32_t BiosTickCount() const;
  /// Scan codes queued by Type that the program has not been handed yet.
  bool KeyboardBytesWaiting() const;
  /// Every rate the timer was programmed for, in order.
  const std::vector<double>& TimerRates() const { return timerRates_; }
  /// How often the display was told of a change.
  int DisplayChanges() const { return displayChanges_; }
  const std::vector<PortWrite>& PortWrites() const { return portWrites_; }
  void ClearPortWrites() { portWrites_.clear(); }
  /// Everything written to standard output, as code page 437 bytes.
  const std::string& StandardOutput() const { return stdout_; }
  /// The machine's time: one timer period per tick, from 0 at power-on.
  std::int64_t NowNs() const { return nowNs_; }
  /// Every wait the pace imposed, in order.
  const std::vector<PaceWait>& PaceWaits() const { return paceWaits_; }

  // ---- Host
  void WaitForInterrupt() override;
  void WriteStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
  [[noreturn]] void Exit(std::uint8_t code, const char* message) override;
  void PortWritten(std::uint16_t port, std::uint8_t value) override;
  void TimerRateChanged(double ticksPerSecond) override;
  void DisplayChanged() override;

 private:
  std::vector<PortWrite> portWrites_;
  std::string stdout_;
  std::vector<double> timerRates_;
  int displayChanges_ = 0;
  std::int64_t nowNs_ = 0;
  double tickNs_ = 0;  // fractions of a nanosecond carried from tick to tick
  bool halted_ = false;
  bool holding_ = false;
  PaceGovernor governor_;
  std::vector<PaceWait> paceWaits_;

  void OneTick();
  void HoldForThePace();
};

}  // namespace pc
