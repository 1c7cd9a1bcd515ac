#pragma once
// The German keyboard layout: turns scan code set 1 bytes into key codes. Registers 80
// handlers with the keyboard module and keeps the modifier and lock state.

/// Reads the lock and Shift states from the BIOS flag byte, switches the LEDs off and
/// registers the handlers. Called once, right after InstallKeyboard.
void InstallGermanLayout();

/// The layout's state, readable for tests.
struct LayoutState {
  bool shiftActive, leftShiftDown, rightShiftDown;
  bool capsLockOn, numLockOn, scrollLockOn;
  bool capsKeyDown, numKeyDown, scrollKeyDown;
  bool altDown, extendedPrefix;
};
LayoutState GetLayoutState();
