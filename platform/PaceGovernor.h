#pragma once
// The processor's pace: how long the foreground must wait so that the work it reports
// advances at a set rate. A pure core on the host's times; the host asks it whenever
// the timer finds the foreground running, and does the waiting itself.
//
//   - Pace time runs while the foreground could run: from the first report on, less the
//     time it was halted (a paused search earns nothing to catch up later).
//   - Between two reports the work done is estimated from the foreground's run time (pace
//     time less the waits for the pace) and the work per run time so far. Reports come
//     seldom, so the estimate is what the decisions go by, and each report puts it right.
//     The estimate never goes further beyond the last report than the last report went
//     beyond the one before: work that costs more than usual (a burst of output, say) then
//     waits for its report instead of being held back for work it has not done.
//   - The foreground is held back while the estimate lies ahead of rate × pace time, until
//     it is back on that line. Short waits are not worth a sleep: it runs on until it is
//     at least kMinWaitNs ahead.
//   - Behind the line it runs freely, but never catches up more than kMaxLagNs of work
//     (after a first guess that was too slow, say, or a stopped process): the rest is
//     forgiven, so that a lag never turns into a burst.
//   - Before the first report that shows any progress, the work per run time is guessed:
//     the foreground starts with kStartShare of the processor, a share that doubles every
//     kGuessDoublingNs of pace time, so that a guess too cautious for a slow machine does
//     not last.
//
// Times are nanoseconds on one monotonic clock; not thread-safe (the host calls it from
// one context at a time); allocates nothing.

#include <cstdint>

namespace pc {

class PaceGovernor {
 public:
  static constexpr std::int64_t kMinWaitNs = 1'000'000;
  static constexpr std::int64_t kMaxLagNs = 250'000'000;
  static constexpr double kStartShare = 1.0 / 128;
  static constexpr std::int64_t kGuessDoublingNs = 20'000'000;

  /// Units of work per second; 0 for no pace (Hold never holds).
  void SetRate(std::uint64_t unitsPerSecond);
  std::uint64_t Rate() const { return rate_; }

  /// The foreground has done `done` units by `nowNs`. The first report (or one below the
  /// last) begins a piece of work there; an unchanged count tells nothing.
  void Report(std::uint64_t done, std::int64_t nowNs);
  /// The work is over: no holding until it begins again.
  void End();
  bool Working() const { return working_; }

  /// The timer found the foreground running at `nowNs`: the time until which it must
  /// wait, or 0 when it may run on.
  std::int64_t Hold(std::int64_t nowNs);
  /// The foreground waited for the pace from `fromNs` to `toNs`.
  void Waited(std::int64_t fromNs, std::int64_t toNs);
  /// The foreground was halted from `fromNs` to `toNs`: no pace time.
  void Halted(std::int64_t fromNs, std::int64_t toNs);

 private:
  double PaceNs(std::int64_t nowNs) const;

  std::uint64_t rate_ = 0;
  bool working_ = false;
  std::int64_t startNs_ = 0;
  std::int64_t haltedNs_ = 0;  // since the start
  std::int64_t waitedNs_ = 0;  // since the start
  std::uint64_t firstDone_ = 0;
  std::uint64_t lastDone_ = 0;
  double workAtReport_ = 0;  // units since the start, at the last report
  double lastStep_ = 0;      // units between the last two reports; 0 before the second
  double runAtReport_ = 0;   // run time at the last report, ns
  double perRunNs_ = 0;      // units per ns of run time; 0 until measured
  double forgiven_ = 0;      // units of lag let go
};

}  // namespace pc
