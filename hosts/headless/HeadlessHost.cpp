// The headless host: every interrupt is raised by the test and delivered at once.

#include "hosts/headless/HeadlessHost.h"

#include "platform/Cp437.h"
#include "platform/Pc.h"

namespace pc {

HeadlessHost::HeadlessHost() {
  AttachHost(this);
}

HeadlessHost::~HeadlessHost() {
  // A host attached after this one stays attached when this one is destroyed; only the current
  // host detaches itself.
  if (CurrentHost() == this) AttachHost(nullptr);
}

void HeadlessHost::Tick(int count) {
  for (int i = 0; i < count; ++i) {
    OneTick();
    HoldForThePace();
  }
}

void HeadlessHost::OneTick() {
  // The clock counts whole nanoseconds, so the fraction is carried over to keep the ticks from
  // drifting. At 600 ticks per second a period is 1666666.67 ns: the first tick moves the clock by
  // 1666666, the second by 1666667.
  tickNs_ += 1e9 / TimerRate();
  const auto whole = static_cast<std::int64_t>(tickNs_);
  nowNs_ += whole;
  tickNs_ -= static_cast<double>(whole);
  // Comes after the clock has moved, so whatever runs in the tick reads the time of this tick.
  TimerTick();
}

// As the real hosts do: only a tick that found the foreground itself running holds it,
// never one inside a wait or a halt; and a wait ends early at the tick after which the
// foreground may no longer wait (a guard turned).
void HeadlessHost::HoldForThePace() {
  // WaitForInterrupt sets halted_ around its own Tick, so that tick returns here; holding_ does
  // the same for a Tick made from within a hold.
  if (halted_ || holding_ || Pace() == 0 || !ForegroundMayWait()) return;
  FollowWork(governor_, nowNs_);
  const std::int64_t until = governor_.Hold(nowNs_);
  if (until <= nowNs_) return;
  holding_ = true;
  const std::int64_t from = nowNs_;
  bool whole = true;
  // Delivers only the ticks that fit before the end of the hold. With a 10 ms period and a 25 ms
  // hold, ticks come at 10 and 20 ms, and the clock is then set to 25 without a tick. The rate is
  // read again on each pass, since a tick may reprogram the timer.
  while (nowNs_ + static_cast<std::int64_t>(1e9 / TimerRate()) <= until) {
    OneTick();
    if (!ForegroundMayWait()) {
      whole = false;
      break;
    }
  }
  if (whole) nowNs_ = until;
  // Gets the time really spent, which is shorter than the hold asked for when a tick cut it off.
  governor_.Waited(from, nowNs_);
  paceWaits_.push_back(PaceWait{from, nowNs_});
  holding_ = false;
}

void HeadlessHost::Type(std::initializer_list<std::uint8_t> bytes) {
  Type(std::vector<std::uint8_t>(bytes));
}

void HeadlessHost::Type(const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t byte : bytes) {
    // Delivering what is queued can make room, so a sequence longer than the queue still gets
    // through while interrupts are taken.
    if (pc::KeyboardQueueRoom() == 0) ServiceInterrupts();
    QueueKeyboardBytes(&byte, 1);  // dropped when still full, as a real buffer overruns
  }
  ServiceInterrupts();
}

void HeadlessHost::MouseAtPixel(std::uint16_t x, std::uint16_t y, std::uint16_t buttons) {
  QueueMouseReport(x, y, buttons);
  ServiceInterrupts();
}

void HeadlessHost::MouseAtCell(std::uint16_t column, std::uint16_t row, std::uint16_t buttons) {
  MouseAtPixel(static_cast<std::uint16_t>(column * 8), static_cast<std::uint16_t>(row * 8),
               buttons);
}

void HeadlessHost::SetKeyboardAnswer(KeyboardAnswer answer) {
  pc::SetKeyboardAnswer(answer);
}

std::vector<std::uint8_t> HeadlessHost::Video() const {
  std::vector<std::uint8_t> bytes(kVideoBytes);
  ReadVideoMemory(0, bytes.data(), kVideoBytes);
  return bytes;
}

std::uint8_t HeadlessHost::CharAt(int column, int row) const {
  std::uint8_t ch = 0;
  // A cell is two bytes, the character and then its attribute: column 3 of row 2 is at (2 * 80 +
  // 3) * 2 = 326, its attribute at 327.
  ReadVideoMemory(static_cast<std::uint16_t>((row * kScreenColumns + column) * 2), &ch, 1);
  return ch;
}

std::uint8_t HeadlessHost::AttrAt(int column, int row) const {
  std::uint8_t attr = 0;
  ReadVideoMemory(static_cast<std::uint16_t>((row * kScreenColumns + column) * 2 + 1), &attr, 1);
  return attr;
}

std::string HeadlessHost::RowText(int row) const {
  std::string text;
  for (int column = 0; column < kScreenColumns; ++column)
    text += static_cast<char>(CharAt(column, row));
  return text;
}

std::string HeadlessHost::ScreenUtf8() const {
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const std::uint8_t ch = CharAt(column, row);
      text += cp437::ToUtf8(&ch, 1);
    }
    text += '\n';
  }
  return text;
}

bool HeadlessHost::CursorVisible() const {
  return pc::CursorVisible();
}
std::uint16_t HeadlessHost::CursorOffset() const {
  return pc::CursorOffset();
}
std::uint8_t HeadlessHost::Leds() const {
  return pc::KeyboardLeds();
}

MouseDriverInfo HeadlessHost::MouseDriver() const {
  return MouseDriverState();
}

std::uint32_t HeadlessHost::BiosTickCount() const {
  return pc::BiosTickCount();
}
bool HeadlessHost::KeyboardBytesWaiting() const {
  return pc::KeyboardBytesWaiting();
}

void HeadlessHost::WaitForInterrupt() {
  // Saved rather than cleared afterwards, because a wait can start inside another one.
  const bool wasHalted = halted_;
  halted_ = true;
  const std::int64_t from = nowNs_;
  try {
    if (onWait) {
      onWait();
    } else {
      Tick(1);
    }
  } catch (...) {
    // Exit leaves by throwing, possibly from a handler run by this wait; without the reset, later
    // ticks would still count as halted and never hold.
    halted_ = wasHalted;
    throw;
  }
  governor_.Halted(from, nowNs_);
  halted_ = wasHalted;
}

void HeadlessHost::WriteStandardOutput(const std::uint8_t* bytes, std::size_t count) {
  stdout_.append(reinterpret_cast<const char*>(bytes), count);
}

void HeadlessHost::Exit(std::uint8_t code, const char* message) {
  // The message is copied into the exception, so it outlives the caller's buffer; null becomes an
  // empty string.
  throw ProgramEnded{code, message != nullptr ? std::string(message) : std::string()};
}

void HeadlessHost::PortWritten(std::uint16_t port, std::uint8_t value) {
  // Recorded before the callback, which therefore finds this write last in the list.
  portWrites_.push_back(PortWrite{port, value});
  if (onPortWrite) onPortWrite(port, value);
}

void HeadlessHost::TimerRateChanged(double ticksPerSecond) {
  timerRates_.push_back(ticksPerSecond);
}

void HeadlessHost::DisplayChanged() {
  ++displayChanges_;
}

}  // namespace pc
