#pragma once
// The application shell: the start order of the subsystems, the style, the desktop with
// its four full-screen layers, and (through the run-time library's exit chain) the
// shutdown order.
//
// Start order: run-time library, ScreenStartStep (screen hook), ResetMouse (ends the
// program with the "no mouse" line when there is no driver), StartShell, then the main
// procedure. The hooks go into the chain as screen, keyboard, GUI, so every end runs them
// GUI, keyboard, screen: the timer is given back first, so no pass can start while the
// keyboard and the screen are being restored.
//
// Until InstallGui (the last step of StartShell) a failed allocation stops the program
// through the run-time library (message, exit code pc::kHeapOverflowCode, the hooks
// installed so far run); afterwards constructors yield null instead.

#include <cstdint>

#include "app/Desktop.h"
#include "app/PointerShield.h"
#include "input/KeyCodes.h"
#include "views/View.h"
#include "widgets/Style.h"

using DesktopKeyProcedure = void (*)(KeyCode key);

extern Style* AppStyle;
extern Desktop* AppDesktop;
/// The desktop's children, topmost first. The solver's views live in BaseLayer.
extern View* TopLayer;
extern PointerShield* ShieldLayer;
extern View* MiddleLayer;
extern View* BaseLayer;
/// Called by the desktop for every key when set. None at start; nothing sets it.
extern DesktopKeyProcedure DesktopKeyHook;

/// Keyboard and layout, mouse area and speed, style, desktop and layers, root, timer
/// reloads, screen buffer and text mode 3, then the GUI's timer handler (not enabled).
void StartShell();

/// The start order up to the main procedure: ScreenStartStep, ResetMouse, StartShell.
/// A host must be attached first.
void StartProgram();
