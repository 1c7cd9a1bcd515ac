#pragma once
// The mouse module: a thin client of the mouse driver. The driver's event procedure
// leaves the pointer's text cell, the buttons and a change flag in the variables below;
// the GUI pass polls them.

#include <atomic>
#include <cstdint>

/// Pointer cell and button state (1 left, 2 right, 4 middle) as the driver last reported.
extern std::atomic<std::uint16_t> MouseColumn;
extern std::atomic<std::uint16_t> MouseRow;
extern std::atomic<std::uint16_t> MouseButtons;
/// Set whenever the three values above are stored; cleared by the GUI pass.
extern std::atomic<std::uint8_t> MouseMoved;
/// Low byte of the driver's reset status: FFh present, 0 absent.
extern std::uint8_t MousePresent;

/// Start step: resets the driver; without one, writes the message line and ends the
/// program with exit code 0.
void ResetMouse();
/// Pointer range columns × rows cells; reads the position; registers the event procedure
/// once.
void SetMouseArea(std::int16_t columns, std::int16_t rows);
/// Mickeys per 8 pixels.
void SetMouseSpeed(std::int16_t horizontal, std::int16_t vertical);
/// The event procedure registered with the driver.
void MouseEventHandler(std::uint16_t condition, std::uint16_t buttons, std::uint16_t x,
                       std::uint16_t y);
