#pragma once
// The GUI pass and the timer interrupt that drives it. The installer speeds the interval
// timer up to 4,660.87 ticks per second; every tick counts four software timers (slow,
// repeat, blink, pass, in that order) and, when the pass timer has run out, nobody
// holds the GUI lock and the GUI is enabled, runs one GuiPass: keys first, then the
// mouse (and a running capture), the pointer walk, and a redraw when one was requested.

#include <cstdint>

class View;

/// Takes over the timer interrupt and speeds the timer up; chains GuiExit (once) into the
/// exit procedures and makes failed allocations yield null from then on.
void InstallGui();
/// Gives the timer interrupt back and returns the timer to 18.2 Hz; safe when not installed.
void RemoveGui();
/// No pass runs before this.
void EnableGui();
/// Reloads (a timer with reload R expires every R + 1 ticks).
void SetPassPeriod(std::uint16_t reload);
void SetRepeatPeriod(std::uint16_t reload);
void SetSlowPeriod(std::uint16_t reload);
/// The root of the tree the pass walks (under the GUI lock).
void SetRoot(View* root);
View* RootView();

/// One GUI pass; returns at once unless a pass is due and the lock is free.
void GuiPass();

// ---- Read accessors
/// The text cursor's blink phase, toggled about every 215 ms.
bool BlinkPhase();
/// True during the key and pointer walks of the pass after a repeat-timer expiry.
bool RepeatPulse();
bool SlowPulse();
/// The pointer state of this pass (screen cell, buttons plus the capture marker 128).
std::uint16_t PassColumn();
std::uint16_t PassRow();
std::uint16_t PassButtons();
/// The same values at the end of the previous pass.
std::uint16_t PrevColumn();
std::uint16_t PrevRow();
std::uint16_t PrevButtons();
bool GuiEnabled();
bool TimerInstalled();
