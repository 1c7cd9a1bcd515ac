#pragma once
// The PC's clock and interrupt line for hosts on a POSIX process: the clock core
// (ClockCore.h) over signals. The foreground is the main thread, and interrupts are
// signals delivered to it alone.
//
//   - The timer signal (SIGALRM, from the interval timer the core arms) delivers the
//     ticks due; while the foreground waits the timer is armed for the tick the core
//     wakes at, so that one timer is both the tick and the wait's timeout.
//   - The interrupt request signal (SIGUSR1) is what a host thread raises after queueing
//     keyboard bytes or mouse reports; its handler delivers the ticks owed, then moves
//     the input into the devices and delivers its interrupts.
//   - Both handlers run with both signals blocked, so that a signal arriving faster than
//     they are handled (a tracer slowing the process down) waits instead of nesting. A
//     handler that enables interrupts opens them (OpenLines, through the host's
//     OpenInterruptLines) until it returns: ticks nest where the PC nests them, and no
//     deeper.
//   - The halt sleeps in a futex wait on the core's word, which the handlers change
//     (under the thread sanitizer, which runs handlers late, a ppoll that opens the
//     signals in the same step).
//
// Host threads must block both signals (BlockClockSignals), so that only the main
// thread takes them. One clock per process.

#include <csignal>
#include <cstdint>

namespace pc::signal_clock {

inline constexpr int kTimerSignal = SIGALRM;
inline constexpr int kInterruptSignal = SIGUSR1;

/// Takes the calling thread as the processor and installs the two signal handlers.
void Install();
/// Starts the timer at the rate the timer channel is programmed for, counting from now.
void Start();
/// Adds both signals to the calling thread's mask; the old mask goes to `old` if given.
void BlockClockSignals(sigset_t* old);
/// From any thread: asks the processor to take queued input (raises the interrupt line).
void RaiseInterruptRequest();
/// From any thread: sends `signal` to the processor thread.
void SignalProcessor(int signal);
/// Forgets the ticks that fell due while the process was stopped, so they are not caught
/// up in a burst. Async-signal-safe.
void DropTickBacklog();

/// For Host::TimerRateChanged: the channel now ticks this often per second.
void RateChanged(double ticksPerSecond);
/// For Host::WaitForInterrupt: sleeps until at least one interrupt has been delivered
/// since `deliveredBefore` (DeliveredInterrupts, read by the caller before it marked
/// itself halted for its handlers).
void Halt(std::uint64_t deliveredBefore);
/// For Host::OpenInterruptLines and CloseInterruptLines (interrupt context).
bool OpenLines();
void CloseLines();

}  // namespace pc::signal_clock
