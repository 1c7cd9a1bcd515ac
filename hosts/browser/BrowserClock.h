#pragma once
// The PC's clock in the page's processor: the clock core (hosts/clock/ClockCore.h) over a
// check-point shell. Its clock is the worker's; its timer is an armed time that the check
// points compare with the clock every so many edges; its sleep waits on the request word
// of InterruptLine.h until the armed time. A raised request and a timer that has come are
// taken at the next check point (CheckPoint.cpp), or by the sleep itself.
//
// The interrupt lines are shut while the core delivers (as a signal's handler blocks the
// signals) until a handler enables interrupts, and open in the sleep, so that nothing
// nests where the PC would not nest it. Everything here runs on the processor; built
// without check points.

namespace pc::browser::clock {

/// Starts the clock at the rate the timer channel is programmed for, counting from now.
void Start();
/// For Host::TimerRateChanged.
void RateChanged(double ticksPerSecond);
/// For Host::WaitForInterrupt: sleeps until at least one interrupt has been delivered.
void Halt();
/// For Host::OpenInterruptLines and CloseInterruptLines.
bool OpenLines();
void CloseLines();
/// A check point's way in: takes a raised request and a timer that has come, unless the
/// lines are shut.
void CheckPoint();

}  // namespace pc::browser::clock
