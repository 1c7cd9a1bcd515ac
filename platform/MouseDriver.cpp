// The mouse driver (INT 33h) with the mouse on IRQ 12 behind it.
//
//   Function 00h  reset: AX = FFFFh when installed (0 when not); ranges, position,
//                 buttons and event mask back to their defaults
//   Function 03h  BX buttons (1 left, 2 right, 4 middle), CX x, DX y
//   Function 07h  horizontal range CX..DX, 08h vertical range (swapped when reversed;
//                 the pointer is moved into the new range)
//   Function 0Ch  event procedure for the condition bits in the mask
//   Function 0Fh  mickeys per 8 pixels (stored; reports arrive in pixels already)
//
// Positions are pixels of the 640 x 200 virtual screen of the text modes. Reports from
// the host wait in a ring; one at a time enters the driver, which raises IRQ 12. The
// driver's own handler on vector 74h turns it into the new state, calls the event
// procedure (interrupt context, interrupts disabled) when condition AND mask is not
// zero, and ends the interrupt on both controllers; the next report follows. The
// program's word that it has taken the state (MouseStateTaken, the virtual PC's own
// addition) tells the host which reports it has seen.

#include <atomic>
#include <utility>

#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/private/Machine.h"
#include "platform/private/SpscRing.h"

namespace pc {
namespace machine {
namespace {

inline constexpr std::uint16_t kInstalled = 0xFFFF;
inline constexpr std::uint16_t kVirtualWidth = 640;
inline constexpr std::uint16_t kVirtualHeight = 200;
inline constexpr std::uint16_t kDefaultMickeysX = 8;
inline constexpr std::uint16_t kDefaultMickeysY = 16;
inline constexpr std::uint16_t kButtonBits = 0x07;

struct Report {
  std::uint16_t x, y, buttons;
};

SpscRing<Report, 1024> queued;
std::atomic<bool> present{true};

// What the program has seen of the reports, for a host that holds a button change back
// until the change before it was seen. Counted by the driver's handler and the program's
// take, which never run at once (both with interrupts disabled); read by host threads.
std::atomic<std::uint64_t> reportsQueued{0};   // host thread only
std::atomic<std::uint64_t> reportsHandled{0};  // entered the driver
std::atomic<std::uint64_t> reportsSeen{0};
std::atomic<bool> takenOnce{false};            // the program takes the state at all
bool awaitingTake = false;                     // a report reached the event procedure since

// Driver state; changed with the device latch held.
MouseDriverState driver;
bool hasIncoming = false;
Report incoming{};

std::uint16_t Clamp(std::uint16_t value, std::uint16_t lowest, std::uint16_t highest) {
  return value < lowest ? lowest : (value > highest ? highest : value);
}

/// One axis: the range (swapped when reversed), and the pointer moved into it.
void SetRangeLocked(std::uint16_t lowest, std::uint16_t highest, std::uint16_t& minimum,
                    std::uint16_t& maximum, std::uint16_t& position) {
  if (lowest > highest) std::swap(lowest, highest);
  minimum = lowest;
  maximum = highest;
  position = Clamp(position, lowest, highest);
}

void ResetDriverLocked() {
  driver.minX = 0;
  driver.maxX = kVirtualWidth - 1;
  driver.minY = 0;
  driver.maxY = kVirtualHeight - 1;
  driver.x = kVirtualWidth / 2;
  driver.y = kVirtualHeight / 2;
  driver.buttons = 0;
  driver.mask = 0;
  driver.procedure = nullptr;
  driver.mickeysX = kDefaultMickeysX;
  driver.mickeysY = kDefaultMickeysY;
}

/// The condition bits of a change from the old to the new state.
std::uint16_t Condition(const MouseDriverState& old, std::uint16_t x, std::uint16_t y,
                        std::uint16_t buttons) {
  std::uint16_t condition = 0;
  if (x != old.x || y != old.y) condition |= mouse_event::kMoved;
  struct ButtonBits {
    std::uint16_t button, down, up;
  };
  static constexpr ButtonBits kButtons[] = {
      {1, mouse_event::kLeftDown, mouse_event::kLeftUp},
      {2, mouse_event::kRightDown, mouse_event::kRightUp},
      {4, mouse_event::kMiddleDown, mouse_event::kMiddleUp},
  };
  for (const ButtonBits& b : kButtons) {
    const bool was = (old.buttons & b.button) != 0;
    const bool is = (buttons & b.button) != 0;
    if (!was && is) condition |= b.down;
    if (was && !is) condition |= b.up;
  }
  return condition;
}

/// INT 74h, the driver's interrupt handler.
void MouseInterruptHandler() {
  std::uint16_t condition = 0;
  MouseDriverState now{};
  bool handled = false;
  {
    DeviceLatch latch;
    if (hasIncoming) {
      hasIncoming = false;
      handled = true;
      const std::uint16_t x = Clamp(incoming.x, driver.minX, driver.maxX);
      const std::uint16_t y = Clamp(incoming.y, driver.minY, driver.maxY);
      const auto buttons = static_cast<std::uint16_t>(incoming.buttons & kButtonBits);
      condition = Condition(driver, x, y, buttons);
      driver.x = x;
      driver.y = y;
      driver.buttons = buttons;
    }
    now = driver;
  }
  const bool toProcedure = (condition & now.mask) != 0 && now.procedure != nullptr;
  if (handled) {
    const std::uint64_t count = reportsHandled.load(std::memory_order_relaxed) + 1;
    reportsHandled.store(count, std::memory_order_relaxed);
    // A report the program never hears of is seen at once, unless one it did hear of
    // still waits for the program to look: that look will cover this one too.
    if (toProcedure) {
      awaitingTake = true;
    } else if (!awaitingTake) {
      reportsSeen.store(count, std::memory_order_release);
    }
  }
  if (toProcedure) now.procedure(condition, now.buttons, now.x, now.y);
  OutPort(kSlavePicCommand, port::kEndOfInterrupt);
  OutPort(port::kPicCommand, port::kEndOfInterrupt);
}

}  // namespace

void ResetMouse() {
  queued.Clear();
  present.store(true);
  hasIncoming = false;
  reportsQueued.store(0);
  reportsHandled.store(0);
  reportsSeen.store(0);
  takenOnce.store(false);
  awaitingTake = false;
  ResetDriverLocked();
  SetVector(kMouseVector, &MouseInterruptHandler);
}

void MousePumpLocked() {
  if (hasIncoming || LineBusy(kMouseLine)) return;
  Report report{};
  if (!queued.Pop(report)) return;
  if (!present.load(std::memory_order_acquire)) return;  // nobody listens: the report is lost
  incoming = report;
  hasIncoming = true;
  RaiseLine(kMouseLine);
}

MouseDriverState MouseDriverSnapshot() {
  DeviceLatch latch;
  MouseDriverState state = driver;
  state.present = present.load(std::memory_order_acquire);
  return state;
}

}  // namespace machine

std::uint16_t MouseReset() {
  if (!machine::present.load(std::memory_order_acquire)) return 0;
  machine::DeviceLatch latch;
  machine::ResetDriverLocked();
  return machine::kInstalled;
}

void MouseSetHorizontalRange(std::uint16_t lowest, std::uint16_t highest) {
  if (!machine::present.load(std::memory_order_acquire)) return;
  machine::DeviceLatch latch;
  machine::SetRangeLocked(lowest, highest, machine::driver.minX, machine::driver.maxX,
                          machine::driver.x);
}

void MouseSetVerticalRange(std::uint16_t lowest, std::uint16_t highest) {
  if (!machine::present.load(std::memory_order_acquire)) return;
  machine::DeviceLatch latch;
  machine::SetRangeLocked(lowest, highest, machine::driver.minY, machine::driver.maxY,
                          machine::driver.y);
}

void MouseGetState(std::uint16_t& buttons, std::uint16_t& x, std::uint16_t& y) {
  if (!machine::present.load(std::memory_order_acquire)) {
    buttons = x = y = 0;
    return;
  }
  machine::DeviceLatch latch;
  buttons = machine::driver.buttons;
  x = machine::driver.x;
  y = machine::driver.y;
}

void MouseSetEventProcedure(std::uint16_t mask, MouseEventProcedure procedure) {
  if (!machine::present.load(std::memory_order_acquire)) return;
  machine::DeviceLatch latch;
  machine::driver.mask = procedure == nullptr ? 0 : mask;
  machine::driver.procedure = mask == 0 ? nullptr : procedure;
}

void MouseSetMickeyRatio(std::uint16_t horizontal, std::uint16_t vertical) {
  if (!machine::present.load(std::memory_order_acquire)) return;
  machine::DeviceLatch latch;
  machine::driver.mickeysX = horizontal;
  machine::driver.mickeysY = vertical;
}

void MouseStateTaken() {
  // Not torn by a report arriving in the middle: the driver's handler counts with
  // interrupts disabled too.
  const bool wereEnabled = InterruptsEnabled();
  DisableInterrupts();
  machine::awaitingTake = false;
  machine::reportsSeen.store(machine::reportsHandled.load(std::memory_order_relaxed),
                             std::memory_order_release);
  machine::takenOnce.store(true, std::memory_order_release);
  if (wereEnabled) EnableInterrupts();
}

std::uint64_t QueueMouseReport(std::uint16_t x, std::uint16_t y, std::uint16_t buttons) {
  if (!machine::queued.Push(machine::Report{x, y, buttons})) return 0;
  const std::uint64_t number = machine::reportsQueued.load(std::memory_order_relaxed) + 1;
  machine::reportsQueued.store(number, std::memory_order_release);
  return number;
}

std::uint64_t MouseReportsSeen() {
  if (!machine::takenOnce.load(std::memory_order_acquire)) {
    return machine::reportsQueued.load(std::memory_order_acquire);
  }
  return machine::reportsSeen.load(std::memory_order_acquire);
}

void SetMousePresent(bool isPresent) {
  machine::present.store(isPresent, std::memory_order_release);
}

}  // namespace pc
