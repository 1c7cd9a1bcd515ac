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
//   - While the foreground waits (halted, or held back for the pace) the interval timer
//     is off: the clock sleeps and delivers the ticks due in batches, each at most
//     kLazyBatchNs late, since waking thousands of times a second costs far more than
//     the ticks themselves. Nothing can tell: a tick's work still happens at its count,
//     and an interrupt request delivers the ticks owed at once, after the input it
//     brought, so that a pass among them takes that input promptly; for a pass period
//     after it the batches are short, so that a pass not yet due then is not late.
//   - The pace (SetPace in Host.h): a timer signal that interrupted the foreground
//     itself, with interrupts enabled and the program's guard agreeing, may hold it
//     back there, waiting exactly as the halt does (ticks, keys, mouse and passes go on).
//
// Host threads must block both signals (BlockClockSignals), so that only the main
// thread takes them. One clock per process.

#include <csignal>
#include <cstdint>

namespace pc::signal_clock {

inline constexpr int kTimerSignal = SIGALRM;
inline constexpr int kInterruptSignal = SIGUSR1;
/// How late a tick may come while the foreground waits: under the program's GUI pass
/// period (101 ticks, 21.7 ms), so that a pass is never put off past the next one.
inline constexpr std::int64_t kLazyBatchNs = 20'000'000;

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
