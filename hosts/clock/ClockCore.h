#pragma once
// The PC's clock and interrupt line as bookkeeping, for every host that runs the machine
// in real time: which timer ticks are owed, when to deliver them, what an interrupt
// request brings, and when the pace holds the foreground back. The shell around it gives
// it a clock, a timer and a way to sleep; the core makes no system call and touches no
// signal. The POSIX-signal shell (SignalClock) is one such shell; a browser worker that
// takes interrupts at check points is another.
//
// Ticks. Tick k, counted from Start or the last rate change, is due at base + k / rate on
// the shell's clock. Every tick is delivered once, in order, through TimerTick, and never
// while the last one still waits to be taken (it would merge with it and be lost).
//
//   - The foreground runs: the shell's timer fires at least once a tick period, and
//     TimerFired delivers the ticks due by then. A call inside a handler that enabled
//     interrupts delivers only the ticks that fell due meanwhile, as the PC nests them.
//     A backlog of more than kMaxBacklogNs beyond what the clock itself put off (the
//     process was stopped, the machine slept) is dropped rather than replayed as a burst.
//   - The foreground waits (halted, or held for the pace): nothing can tell when a tick
//     runs, only that it ran before anything that could see it. The clock sleeps until
//     the tick the program says may show (TicksUntilShown in Host.h) is due, then
//     delivers every owed tick in order; without that hint, in batches at most
//     kLazyBatchNs late (kAlertBatchNs for kAlertNs after input).
//   - An interrupt request (input a host thread queued): the ticks owed go first, with
//     the devices kept from taking queued input meanwhile (HoldQueuedInput), for they
//     belong to the time before it came (a late batch that saw a press would hold the
//     button down through all its passes); then the input. While the foreground waits
//     the clock then runs ahead: the ticks up to and including the one the program names
//     for it are delivered at once, if that is at most kMaxAheadNs ahead of real time
//     (else as soon as it is), and real time catches up before the next tick; the timer
//     fires at its rate meanwhile, so the pace holds as before. The count over any
//     interval stays within kMaxAheadNs of real time.
//   - The pace (SetPace in Host.h): a timer that finds the foreground itself running,
//     with interrupts enabled and the guards agreeing, may hold it back. The hold waits
//     as the halt does (ticks and input go on) and ends early when a guard turns; the
//     governor is told of every hold and every halt.
//
// The shell's part (ClockShell):
//   - NowNs: a monotonic clock.
//   - ArmTimer(first, period): call TimerFired at `first` (or as soon after as it can),
//     then every `period`; each call replaces the last. The core arms it for the next tick
//     while the foreground runs and for the tick it wakes at while it waits, so that the
//     timer itself is the wait's timeout.
//   - Sleep(word, seen): return once `word` differs from `seen`, letting the timer and
//     interrupt requests in meanwhile (TimerFired and InterruptRequest change the word). It
//     may return early; the core looks again.
//
// The shell's calls: TimerFired and InterruptRequest come in interrupt context, also
// nested inside one another where a handler enabled interrupts and inside Sleep. Start and
// RateChanged must not be interrupted by them. Halt is the foreground's.
//
//   Signal shell: SIGALRM from an interval timer calls TimerFired, SIGUSR1 from a host
//   thread InterruptRequest; Sleep is a futex wait on the word.
//   Check-point shell: the program's code reads the clock every N edges and calls
//   TimerFired once the armed time has come; the page's input sets a flag the check
//   points see and then call InterruptRequest; Sleep waits on a shared word with a
//   timeout at the armed time, calling TimerFired or InterruptRequest itself before it
//   returns.
//
// Allocates nothing, throws nothing; one core drives the machine at a time.

#include <atomic>
#include <cstdint>

#include "platform/PaceGovernor.h"

namespace pc::clock {

class ClockShell {
 public:
  virtual std::int64_t NowNs() = 0;
  virtual void ArmTimer(std::int64_t firstNs, std::int64_t periodNs) = 0;
  virtual void Sleep(const std::atomic<std::uint32_t>& word, std::uint32_t seen) = 0;

 protected:
  ~ClockShell() = default;
};

class ClockCore {
 public:
  /// How late a tick may come while the foreground waits and the program gives no hint:
  /// under the program's GUI pass period (101 ticks, 21.7 ms).
  static constexpr std::int64_t kLazyBatchNs = 20'000'000;
  /// Without the program's hint, for a while after input the batches are short, so that
  /// the pass that takes it is not late on top of its wait.
  static constexpr std::int64_t kAlertNs = 25'000'000;
  static constexpr std::int64_t kAlertBatchNs = 2'000'000;
  /// The longest the clock puts ticks off, whatever the program says.
  static constexpr std::int64_t kMaxLateNs = 1'000'000'000;
  /// How far running ahead may take the count past real time: one pass period and a bit.
  static constexpr std::int64_t kMaxAheadNs = 25'000'000;
  /// The most that is delivered of a backlog the clock did not choose.
  static constexpr std::int64_t kMaxBacklogNs = 250'000'000;

  explicit ClockCore(ClockShell& shell) : shell_(shell) {}
  ClockCore(const ClockCore&) = delete;
  ClockCore& operator=(const ClockCore&) = delete;

  /// Starts counting at the rate the timer channel is programmed for, from now.
  void Start();
  /// The timer channel now ticks this often a second: counting starts again from now.
  void RateChanged(double ticksPerSecond);
  /// The shell's timer fired.
  void TimerFired();
  /// A host thread queued input and raised the interrupt line.
  void InterruptRequest();
  /// The foreground halts: returns after at least one interrupt has been delivered.
  void Halt();
  /// The same, counting from `deliveredBefore` (DeliveredInterrupts, read by the caller
  /// before it began): one delivered in between ends the halt at once. A host that marks
  /// itself halted first, for its handlers to see, counts before it marks.
  void Halt(std::uint64_t deliveredBefore);
  /// Forgets the ticks that fell due while the process was stopped.
  void DropBacklog();

  /// Ticks delivered since the count last started.
  std::uint64_t TicksDelivered() const { return delivered_.load(); }
  /// The foreground is halted or held for the pace.
  bool Waiting() const { return waiting_.load(); }

 private:
  double Rate() const { return rate_.load(); }
  std::int64_t PeriodNs() const;
  std::uint64_t TicksDue(std::int64_t nowNs) const;
  std::int64_t DueNs(std::uint64_t tick) const;
  std::uint64_t TicksIn(std::int64_t ns) const;

  void DeliverDue(std::int64_t nowNs);
  /// Delivers ticks up to and including `last`, unless the count starts again meanwhile.
  void DeliverThrough(std::uint64_t last);
  /// Delivers ticks through `last` ahead of real time, if it is not too far ahead.
  void RunAhead(std::uint64_t last, std::int64_t nowNs);
  /// Halted, with input that came while the count was still ahead: runs ahead to its
  /// tick once that is within kMaxAheadNs of real time.
  void RunAheadWhenAllowed(std::int64_t nowNs);
  /// The tick to wake for while the foreground waits.
  std::uint64_t WakeTick(std::int64_t nowNs) const;
  void Arm(std::int64_t firstNs);
  void HoldForThePace();
  /// Waits, delivering ticks, until `done(now)`; `untilNs` bounds each sleep (0: none).
  template <typename Done>
  void Wait(std::int64_t untilNs, Done done);

  ClockShell& shell_;
  std::atomic<bool> running_{false};
  std::atomic<double> rate_{0};
  std::atomic<std::int64_t> baseNs_{0};
  std::atomic<std::uint64_t> delivered_{0};
  std::atomic<std::uint32_t> epoch_{0};  // a new count started: a delivery in progress stops
  std::atomic<bool> waiting_{false};
  std::atomic<bool> halted_{false};
  std::atomic<std::uint64_t> putOffTo_{0};   // the tick a wait sleeps for
  std::atomic<std::uint64_t> aheadTo_{0};    // the tick to run ahead to when allowed; 0: none
  std::atomic<std::int64_t> inputNs_{0};     // when the last interrupt request came
  std::atomic<bool> inputMeanwhile_{false};  // one came during a delivery
  std::atomic<int> depth_{0};                // TimerFired and InterruptRequest running
  std::atomic<int> deliveries_{0};           // DeliverDue running, nested ones included
  std::atomic<std::uint64_t> outerDue_{0};   // the ticks due when the latest of them began
  std::atomic<std::uint32_t> wake_{0};       // what Sleep waits on
  std::atomic<std::int64_t> armedNs_{0};     // the timer's next expiry as armed
  std::atomic<std::int64_t> armedPeriodNs_{0};
  // Touched by the outermost TimerFired that found the foreground running, and by the
  // halt while waiting (when no TimerFired holds): never by two at once.
  PaceGovernor governor_;

  static_assert(std::atomic<double>::is_always_lock_free);
  static_assert(std::atomic<std::int64_t>::is_always_lock_free);
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

}  // namespace pc::clock
