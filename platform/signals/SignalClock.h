#pragma once
// The PC's clock and interrupt line for hosts on a POSIX process: the foreground is the
// main thread, and interrupts are signals delivered to it alone.
//
//   - The timer signal (SIGALRM) delivers every tick that is due by the monotonic clock,
//     so the count over time is exact whatever the signal's jitter. Its handler runs
//     with SA_NODEFER, so a tick can interrupt a handler that enabled interrupts, as on
//     the PC.
//   - The interrupt request signal (SIGUSR1) is what a host thread raises after queueing
//     keyboard bytes or mouse reports; its handler moves them into the devices and
//     delivers their interrupts.
//   - While the foreground is halted (Halt) the timer signal comes about every 2 ms and
//     delivers the ticks due back to back: waking thousands of times a second costs far
//     more than the ticks themselves.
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
/// For Host::WaitForInterrupt: sleeps until at least one interrupt has been delivered.
void Halt();

}  // namespace pc::signal_clock
