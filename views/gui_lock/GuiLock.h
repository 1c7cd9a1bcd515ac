#pragma once
// The GUI lock and the redraw request: how code outside the GUI pass keeps the pass out
// while it changes what the pass reads, and asks for the screen to be redrawn.
//
// The pass runs from the timer interrupt. Anything outside it that changes the view
// tree, the focus, a capture, a rectangle or data a view draws does so between
// LockGui and UnlockGui. Nobody ever waits on the lock: a pass that falls due while it
// is held is put off to a later tick. The counter nests, so operations that take the
// lock may be called from inside the pass, which holds it already.

#include <atomic>
#include <cstdint>

/// Nesting counter; 0 means nobody holds the lock. Read by the timer handler.
extern std::atomic<std::uint16_t> GuiLock;
/// The next pass redraws the whole tree. Cleared only by the pass, before its drawing walk.
extern std::atomic<bool> RedrawPending;

static_assert(std::atomic<std::uint16_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

/// One indivisible increment with respect to interrupts.
inline void LockGui() {
  GuiLock.fetch_add(1, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}
/// One indivisible decrement with respect to interrupts.
inline void UnlockGui() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  GuiLock.fetch_sub(1, std::memory_order_relaxed);
}
inline void RequestRedraw() {
  RedrawPending.store(true, std::memory_order_relaxed);
}
