#pragma once
// What a host may read of the devices besides the display snapshot, and the one thing a
// test host may set: how the keyboard answers. Main thread only, outside interrupts.

#include <cstddef>
#include <cstdint>

#include "platform/Pc.h"

namespace pc {

/// How the keyboard answers bytes the program sends it: FAh, FEh (and the byte
/// is not taken), or nothing at all. A silent keyboard leaves the output buffer empty;
/// reading port 60h then gives the last byte again, as the controller does.
enum class KeyboardAnswer { Acknowledge, Resend, Silent };

void SetKeyboardAnswer(KeyboardAnswer answer);

/// What the mouse driver holds: what the program registered, and its state.
struct MouseDriverInfo {
  bool present;
  std::uint16_t minX, maxX, minY, maxY;  // ranges (functions 7 and 8)
  std::uint16_t x, y, buttons;           // state (function 3)
  std::uint16_t mask;                    // event mask (function 0Ch)
  MouseEventProcedure procedure;
  std::uint16_t mickeysX, mickeysY;  // mickeys per 8 pixels (function 0Fh)
};

MouseDriverInfo MouseDriverState();

/// The LED pattern the keyboard was told last (bit 0 Scroll, 1 Num, 2 Caps Lock).
std::uint8_t KeyboardLeds();
/// The BIOS time-of-day count, which only the power-on timer handler advances.
std::uint32_t BiosTickCount();
/// Scan codes queued for the keyboard controller that the program has not been handed.
bool KeyboardBytesWaiting();
/// Room left in the queue of scan codes (QueueKeyboardBytes).
std::size_t KeyboardQueueRoom();
/// The CRT controller's cursor: shown, and at which cell.
bool CursorVisible();
std::uint16_t CursorOffset();

}  // namespace pc
