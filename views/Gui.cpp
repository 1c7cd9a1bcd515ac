// The timer interrupt and the GUI pass.
//
// Everything here that the timer handler and the foreground (or a nested tick and the
// pass it interrupts) both touch is a lock-free atomic with relaxed accesses: there is
// one processor, so only the compiler's ordering matters, and the signal fences in
// LockGui/UnlockGui order the plain data the lock protects (the tree, the focus, the
// captures) against the pass.

#include "views/Gui.h"

#include <atomic>
#include <cstdint>

#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "screen/Screen.h"
#include "views/Capture.h"
#include "views/View.h"
#include "views/Walks.h"
#include "views/gui_lock/GuiLock.h"
#include "views/private/PassState.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Divisor 256 gives 1,193,181.67 / 256 = 4,660.87 ticks per second; 0 stands for
// 65,536, the standard 18.2 ticks per second.
constexpr std::uint8_t kFastDivisorLow = 0x00;
constexpr std::uint8_t kFastDivisorHigh = 0x01;

constexpr std::uint16_t kBlinkReload = 1000;  // 1,001 ticks: 214.77 ms
constexpr std::uint16_t kRepeatReload = 0;
constexpr std::uint16_t kPassReload = 50;
constexpr std::uint16_t kSlowReload = 50;

// A 16-bit signed down-counter with a reload. A reload of R expires every R + 1 ticks;
// a reload of 32768 or more is negative as a count and so expires on every tick.
struct SoftTimer {
  std::atomic<std::int16_t> counter{0};
  std::atomic<std::uint16_t> reload{0};

  // One tick; true when the timer expired. The decrement is done in int so that a
  // counter of -32768 goes below zero instead of wrapping to 32767.
  bool Count() {
    const int value = counter.load(kRelaxed) - 1;
    if (value < 0) {
      counter.store(static_cast<std::int16_t>(reload.load(kRelaxed)), kRelaxed);
      return true;
    }
    counter.store(static_cast<std::int16_t>(value), kRelaxed);
    return false;
  }
};

SoftTimer slowTimer;
SoftTimer repeatTimer;
SoftTimer blinkTimer;
SoftTimer passTimer;

std::atomic<bool> guiEnabled{false};
std::atomic<bool> timerInstalled{false};
std::atomic<bool> passDue{false};
std::atomic<bool> blinkPhase{false};
std::atomic<bool> repeatRaised{false};
std::atomic<bool> repeatPulse{false};
std::atomic<bool> slowRaised{false};
std::atomic<bool> slowPulse{false};

std::atomic<std::uint16_t> passColumn{0};
std::atomic<std::uint16_t> passRow{0};
std::atomic<std::uint16_t> passButtons{0};
std::atomic<std::uint16_t> prevColumn{0};
std::atomic<std::uint16_t> prevRow{0};
std::atomic<std::uint16_t> prevButtons{0};

std::atomic<View*> rootView{nullptr};

// Touched only by InstallGui, RemoveGui and GuiExit, under the lock.
pc::InterruptHandler savedTimerVector = nullptr;
pc::ExitProcedure savedExitProcedure = nullptr;
bool exitChained = false;

static_assert(std::atomic<std::int16_t>::is_always_lock_free);
static_assert(std::atomic<View*>::is_always_lock_free);

pc::HeapFailure NullOnHeapFailure(std::size_t) {
  return pc::HeapFailure::ReturnNull;
}

void TimerHandler();

// The pace must not hold the foreground back while it holds the lock: no pass could run
// for the whole wait.
bool LockFree() {
  return GuiLock.load(kRelaxed) == 0;
}

void GuiExit() {
  RemoveGui();
  pc::SetExitProcedure(savedExitProcedure);
}

void ProgramTimer(std::uint8_t low, std::uint8_t high) {
  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  pc::OutPort(pc::port::kTimerChannel0, low);
  pc::OutPort(pc::port::kTimerChannel0, high);
}

// Replaces vector 8 with nothing able to run in between; returns the handler it held.
pc::InterruptHandler SwapTimerVector(pc::InterruptHandler handler) {
  const bool wereEnabled = pc::InterruptsEnabled();
  pc::DisableInterrupts();
  const pc::InterruptHandler previous = pc::GetVector(pc::kTimerVector);
  pc::SetVector(pc::kTimerVector, handler);
  if (wereEnabled) pc::EnableInterrupts();
  return previous;
}

// Vector 8. Entered with interrupts disabled; a routine of the pass may enable them, and
// a tick arriving then nests here, counts and finds the lock held.
void TimerHandler() {
  if (slowTimer.Count()) slowRaised.store(true, kRelaxed);
  if (repeatTimer.Count()) repeatRaised.store(true, kRelaxed);
  if (blinkTimer.Count()) {
    blinkPhase.store(!blinkPhase.load(kRelaxed), kRelaxed);
    RequestRedraw();
  }
  if (passTimer.Count()) passDue.store(true, kRelaxed);
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  if (GuiLock.load(kRelaxed) == 0 && passDue.load(kRelaxed) && guiEnabled.load(kRelaxed)) {
    GuiPass();
    passDue.store(false, kRelaxed);
  }
}

// No root yet: a blank screen with a "?" where the pointer is, one key swallowed.
void NoRootPass() {
  const std::uint16_t buttons = MouseButtons.load(kRelaxed);
  ClearScreen(' ', 0);
  PutCell(static_cast<std::int16_t>(MouseColumn.load(kRelaxed)),
          static_cast<std::int16_t>(MouseRow.load(kRelaxed)), '?',
          static_cast<std::uint8_t>(buttons + 1));
  FlushScreen();
  PopEvent();
}

// Ticks until a timer expires, the next one counted as 1.
std::uint32_t TicksUntilExpiry(const SoftTimer& timer) {
  const int counter = timer.counter.load(kRelaxed);
  return counter <= 0 ? 1 : static_cast<std::uint32_t>(counter) + 1;
}

std::uint32_t Period(const SoftTimer& timer) {
  const auto reload = static_cast<std::int16_t>(timer.reload.load(kRelaxed));
  return reload < 0 ? 1 : static_cast<std::uint32_t>(reload) + 1;
}

// The hint for a host whose foreground waits (SetShowHorizon): the ticks until the first
// pass that can change the screen. That is the next pass when anything waits for one (a
// key, a mouse change, a redraw) or a button is held (a drag, an arrow's repeat), else
// the pass that draws the next blink; before EnableGui no pass runs at all.
std::uint32_t TicksUntilShown() {
  constexpr std::uint32_t kNoPass = 65536;
  if (!guiEnabled.load(kRelaxed)) return kNoPass;
  const std::uint32_t pass = TicksUntilExpiry(passTimer);
  if (RedrawPending.load(kRelaxed) || EventCount() != 0 || MouseMoved.load(kRelaxed) != 0 ||
      passButtons.load(kRelaxed) != 0) {
    return pass;
  }
  const std::uint32_t blink = TicksUntilExpiry(blinkTimer);
  if (pass >= blink) return pass;
  const std::uint32_t period = Period(passTimer);
  return pass + (blink - pass + period - 1) / period * period;
}

void CopyMouseIntoPass() {
  passColumn.store(MouseColumn.load(kRelaxed), kRelaxed);
  passRow.store(MouseRow.load(kRelaxed), kRelaxed);
  passButtons.store(MouseButtons.load(kRelaxed), kRelaxed);
}

void CopyPassIntoPrev() {
  prevButtons.store(passButtons.load(kRelaxed), kRelaxed);
  prevColumn.store(passColumn.load(kRelaxed), kRelaxed);
  prevRow.store(passRow.load(kRelaxed), kRelaxed);
}

}  // namespace

void InstallGui() {
  LockGui();
  if (!exitChained) {
    // From now on a failed allocation yields null instead of stopping the program.
    pc::SetHeapErrorHook(NullOnHeapFailure);
    savedExitProcedure = pc::GetExitProcedure();
    pc::SetExitProcedure(GuiExit);
    exitChained = true;
  }
  blinkTimer.reload.store(kBlinkReload, kRelaxed);
  repeatTimer.reload.store(kRepeatReload, kRelaxed);
  passTimer.reload.store(kPassReload, kRelaxed);
  slowTimer.reload.store(kSlowReload, kRelaxed);
  SetCursor(false, 0, 0);
  ProgramTimer(kFastDivisorLow, kFastDivisorHigh);
  timerInstalled.store(true, kRelaxed);
  // The first take of the mouse state: from here on a quick click's release waits for a
  // pass to have seen its press (MouseStateTaken), also before the first pass.
  pc::MouseStateTaken();
  CopyMouseIntoPass();
  CopyPassIntoPrev();
  ClearCaptures();
  RequestRedraw();
  // A second installation must not save our own handler as the one to give back, or
  // the program end would leave vector 8 pointing here.
  const pc::InterruptHandler previous = SwapTimerVector(TimerHandler);
  if (previous != TimerHandler) savedTimerVector = previous;
  pc::SetPaceGuard(LockFree);
  pc::SetShowHorizon(TicksUntilShown);
  UnlockGui();
}

void RemoveGui() {
  if (!timerInstalled.load(kRelaxed)) return;
  LockGui();
  timerInstalled.store(false, kRelaxed);
  SwapTimerVector(savedTimerVector);
  pc::SetPaceGuard(nullptr);
  pc::SetShowHorizon(nullptr);
  ProgramTimer(0x00, 0x00);
  UnlockGui();
}

void EnableGui() {
  guiEnabled.store(true, kRelaxed);
}

void SetPassPeriod(std::uint16_t reload) {
  passTimer.reload.store(reload, kRelaxed);
}
void SetRepeatPeriod(std::uint16_t reload) {
  repeatTimer.reload.store(reload, kRelaxed);
}
void SetSlowPeriod(std::uint16_t reload) {
  slowTimer.reload.store(reload, kRelaxed);
}

void SetRoot(View* root) {
  LockGui();
  rootView.store(root, kRelaxed);
  UnlockGui();
}

View* RootView() {
  return rootView.load(kRelaxed);
}

void GuiPass() {
  if (!passDue.load(kRelaxed) || GuiLock.load(kRelaxed) != 0) return;
  LockGui();

  if (repeatRaised.load(kRelaxed)) {
    repeatPulse.store(true, kRelaxed);
    repeatRaised.store(false, kRelaxed);
  }
  if (slowRaised.load(kRelaxed)) {
    slowPulse.store(true, kRelaxed);
    slowRaised.store(false, kRelaxed);
  }

  // Views are never destroyed, so the root taken here stays valid for the whole pass
  // even if a handler sets another one.
  View* const root = RootView();
  if (root == nullptr) {
    NoRootPass();
    UnlockGui();
    return;
  }

  // Keys first. A mouse change that arrives meanwhile waits for a pass without keys,
  // so a running capture is never stepped between keys.
  if (PopEvent()) {
    do {
      KeyWalk(root, CurrentKey.load(kRelaxed));
    } while (PopEvent());
    RequestRedraw();
  } else if (MouseMoved.load(kRelaxed) != 0) {
    // Cleared before the copy: an event landing in between leaves the flag set, so a
    // mixed copy is put right by the next pass.
    MouseMoved.store(0, kRelaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pc::MouseStateTaken();  // after the clear: what lands later sets the flag again
    CopyMouseIntoPass();
    CaptureStep();
    RequestRedraw();
  }

  PointerWalk(root, false);
  repeatPulse.store(false, kRelaxed);
  slowPulse.store(false, kRelaxed);

  if (RedrawPending.load(kRelaxed)) {
    RedrawPending.store(false, kRelaxed);
    DrawWalk(root);
    FlushScreen();
  }

  CopyPassIntoPrev();
  UnlockGui();
}

void SetPassButtons(std::uint16_t buttons) {
  passButtons.store(buttons, kRelaxed);
}

bool BlinkPhase() {
  return blinkPhase.load(kRelaxed);
}
bool RepeatPulse() {
  return repeatPulse.load(kRelaxed);
}
bool SlowPulse() {
  return slowPulse.load(kRelaxed);
}
std::uint16_t PassColumn() {
  return passColumn.load(kRelaxed);
}
std::uint16_t PassRow() {
  return passRow.load(kRelaxed);
}
std::uint16_t PassButtons() {
  return passButtons.load(kRelaxed);
}
std::uint16_t PrevColumn() {
  return prevColumn.load(kRelaxed);
}
std::uint16_t PrevRow() {
  return prevRow.load(kRelaxed);
}
std::uint16_t PrevButtons() {
  return prevButtons.load(kRelaxed);
}
bool GuiEnabled() {
  return guiEnabled.load(kRelaxed);
}
bool TimerInstalled() {
  return timerInstalled.load(kRelaxed);
}
