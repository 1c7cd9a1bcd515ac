// Channel 0 of the 8253/8254 programmable interval timer, wired to IRQ 0.
//
//   Port 40h  channel 0 count (read/write), 41h/42h channels 1/2 (not modelled)
//   Port 43h  mode/command:  bits 7-6 channel (00 = 0), bits 5-4 access
//             (00 latch, 01 low byte, 10 high byte, 11 low then high),
//             bits 3-1 mode, bit 0 BCD
//
// The count itself is not simulated: the host produces the ticks at the rate the
// divisor gives, and the latch reads back the divisor.

#include <atomic>

#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/private/Machine.h"

namespace pc {
namespace machine {
namespace {

enum class Access : std::uint8_t { Latch = 0, LowOnly = 1, HighOnly = 2, LowThenHigh = 3 };

struct TimerChannel {
  Access access = Access::LowThenHigh;
  bool highNext = false;      // low/high flip-flop for writes
  bool readHighNext = false;  // the same for reads
  std::uint8_t pendingLow = 0;
  std::uint16_t divisor = 0;  // 0 stands for 65,536
};

TimerChannel channel0;
std::atomic<double> rate{kTimerInputHz / 65536.0};
std::atomic<ShowHorizon> showHorizon{nullptr};
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<ShowHorizon>::is_always_lock_free);

double RateFor(std::uint16_t divisor) {
  return kTimerInputHz / (divisor == 0 ? 65536.0 : static_cast<double>(divisor));
}

void LoadDivisor(std::uint16_t divisor) {
  channel0.divisor = divisor;
  const double r = RateFor(divisor);
  rate.store(r, std::memory_order_release);
  if (Host* host = TheHost()) host->TimerRateChanged(r);
}

}  // namespace

void ResetTimer() {
  channel0 = TimerChannel{};
  rate.store(RateFor(0), std::memory_order_release);
  showHorizon.store(nullptr, std::memory_order_relaxed);
}

void TimerWrite(std::uint16_t portNumber, std::uint8_t value) {
  if (portNumber == port::kTimerMode) {
    if ((value >> 6) != 0) return;  // channels 1 and 2 and read-back are not modelled
    const auto access = static_cast<Access>((value >> 4) & 3);
    if (access == Access::Latch) {
      channel0.readHighNext = false;
      return;
    }
    channel0.access = access;
    channel0.highNext = false;
    channel0.readHighNext = false;
    return;
  }
  if (portNumber != port::kTimerChannel0) return;
  switch (channel0.access) {
    case Access::LowOnly:
      LoadDivisor(value);
      break;
    case Access::HighOnly:
      LoadDivisor(static_cast<std::uint16_t>(value << 8));
      break;
    case Access::LowThenHigh:
      if (!channel0.highNext) {
        channel0.pendingLow = value;
        channel0.highNext = true;
      } else {
        channel0.highNext = false;
        LoadDivisor(static_cast<std::uint16_t>(channel0.pendingLow | (value << 8)));
      }
      break;
    case Access::Latch:
      break;
  }
}

std::uint8_t TimerRead(std::uint16_t portNumber) {
  if (portNumber != port::kTimerChannel0) return 0xFF;
  const std::uint16_t d = channel0.divisor;
  switch (channel0.access) {
    case Access::LowOnly:
      return static_cast<std::uint8_t>(d);
    case Access::HighOnly:
      return static_cast<std::uint8_t>(d >> 8);
    default: {
      const bool high = channel0.readHighNext;
      channel0.readHighNext = !high;
      return static_cast<std::uint8_t>(high ? d >> 8 : d);
    }
  }
}

}  // namespace machine

void TimerTick() {
  machine::RaiseLine(machine::kTimerLine);
  machine::Deliver();
}

double TimerRate() {
  return machine::rate.load(std::memory_order_acquire);
}

void SetShowHorizon(ShowHorizon ticksUntilShown) {
  machine::showHorizon.store(ticksUntilShown, std::memory_order_relaxed);
}

std::uint32_t TicksUntilShown() {
  const ShowHorizon horizon = machine::showHorizon.load(std::memory_order_relaxed);
  return horizon == nullptr ? 0 : horizon();
}

}  // namespace pc
