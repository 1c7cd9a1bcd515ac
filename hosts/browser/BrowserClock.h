#pragma once
// The PC's clock in the page's processor: the clock core's bookkeeping (ticks owed,
// batches, holds for the pace, interrupt requests) on the browser's clock and wait, the
// request word of InterruptLine.h.
//
// Entered from the check points (a request raised, or the clock due a look) and from
// the halt; never from another thread. Built without check points.

namespace pc::browser::clock {

/// Starts the clock at the rate the timer channel is programmed for, counting from now.
void Start();
/// For Host::TimerRateChanged.
void RateChanged(double ticksPerSecond);
/// For Host::WaitForInterrupt: sleeps until at least one interrupt has been delivered.
void Halt();
/// A check point's way in: takes a raised request, delivers the ticks due, and holds the
/// foreground back for the pace where it may be.
void CheckPoint();

}  // namespace pc::browser::clock
