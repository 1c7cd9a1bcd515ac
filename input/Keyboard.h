#pragma once
// The keyboard module: owns the keyboard interrupt (vector 9) for the whole run. On
// each interrupt it reads one byte from the controller and calls the handler registered
// for that byte value; the handlers (the layout) push key codes into the EventQueue,
// which the GUI pass empties into CurrentKey. It also drives the three LEDs.

#include <atomic>
#include <cstdint>

#include "input/KeyCodes.h"

using KeyHandler = void (*)();

/// Takes over vector 9 with an empty handler table and chains the shutdown hook (once).
void InstallKeyboard();
/// Gives vector 9 back and releases the table; does nothing when not installed.
void RemoveKeyboard();
/// Sets the handler for one byte value (none clears it). Only after InstallKeyboard.
void RegisterKeyHandler(std::uint8_t scan, KeyHandler handler);

/// Appends a code; a full queue (255 codes) drops it. Called inside the keyboard interrupt.
void PushEvent(KeyCode code);
/// Takes the oldest code into CurrentKey; false (CurrentKey unchanged) when empty.
bool PopEvent();
/// Number of codes waiting (0 to 255).
std::uint8_t EventCount();

/// The code PopEvent took last, until the next one or until a reader clears it to 0.
/// Each read and each clear is one indivisible 32-bit access.
extern std::atomic<KeyCode> CurrentKey;
static_assert(std::atomic<KeyCode>::is_always_lock_free);

/// LED pattern bit values.
inline constexpr std::uint8_t LedScrollLock = 1;
inline constexpr std::uint8_t LedNumLock = 2;
inline constexpr std::uint8_t LedCapsLock = 4;

/// The pattern last handed to SetKeyboardLeds.
std::uint8_t LedState();
/// Stores the pattern and sends it; true when both bytes were acknowledged.
bool SetKeyboardLeds(std::uint8_t pattern);
void CapsLockLedOn();
void CapsLockLedOff();
void NumLockLedOn();
void NumLockLedOff();
void ScrollLockLedOn();
void ScrollLockLedOff();
