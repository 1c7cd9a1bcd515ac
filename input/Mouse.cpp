// The mouse module: resets the driver, sets the pointer's range and speed, and keeps
// what the driver's event procedure reports for the GUI pass.

#include "input/Mouse.h"

#include <atomic>
#include <cstdint>

#include "platform/Cp437.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "views/gui_lock/GuiLock.h"

std::atomic<std::uint16_t> MouseColumn{0};
std::atomic<std::uint16_t> MouseRow{0};
std::atomic<std::uint16_t> MouseButtons{0};
std::atomic<std::uint8_t> MouseMoved{0};
std::uint8_t MousePresent = 0;

namespace {

constexpr std::uint16_t kEventMask = pc::mouse_event::kMoved | pc::mouse_event::kLeftDown |
                                     pc::mouse_event::kLeftUp | pc::mouse_event::kRightDown |
                                     pc::mouse_event::kRightUp;
static_assert(kEventMask == 0x1F);

bool handlerRegistered = false;

// The flag goes up before the values change and the GUI pass clears it before it copies
// them, so a report that lands in the middle of a copy leaves the flag set and the next
// pass copies again. Sequentially consistent stores keep the flag first.
void StoreMouseState(std::uint16_t buttons, std::uint16_t x, std::uint16_t y) {
  MouseMoved.store(1);
  MouseButtons.store(buttons);
  MouseColumn.store(static_cast<std::uint16_t>(x >> 3));
  MouseRow.store(static_cast<std::uint16_t>(y >> 3));
}

// Highest pixel of `cells` text cells of 8 pixels each.
std::uint16_t HighestPixel(std::int16_t cells) {
  return static_cast<std::uint16_t>(cells * 8 - 1);
}

}  // namespace

void ResetMouse() {
  LockGui();
  MousePresent = static_cast<std::uint8_t>(pc::MouseReset() & 0xFF);
  if (MousePresent == 0) {
    // The lock stays taken: the program ends here and no pass may run any more.
    pc::DosWriteLine("Es ist keine Maus installiert !!!"_cp437);
    pc::EndProgram(0);
  }
  UnlockGui();
}

void SetMouseArea(std::int16_t columns, std::int16_t rows) {
  pc::MouseSetHorizontalRange(0, HighestPixel(columns));
  pc::MouseSetVerticalRange(0, HighestPixel(rows));
  std::uint16_t buttons = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  pc::MouseGetState(buttons, x, y);
  StoreMouseState(buttons, x, y);
  if (!handlerRegistered) {
    handlerRegistered = true;
    pc::MouseSetEventProcedure(kEventMask, MouseEventHandler);
  }
}

void SetMouseSpeed(std::int16_t horizontal, std::int16_t vertical) {
  pc::MouseSetMickeyRatio(static_cast<std::uint16_t>(horizontal),
                          static_cast<std::uint16_t>(vertical));
}

// Every call stores all three values, whatever the condition bits say.
void MouseEventHandler(std::uint16_t condition, std::uint16_t buttons, std::uint16_t x,
                       std::uint16_t y) {
  (void)condition;
  StoreMouseState(buttons, x, y);
}
