/*
 * Turns progress reports into wake-up times by comparing estimated work with a line of rate times
 * pace time. Report measures work per run time, Hold extrapolates from it, and Waited and Halted
 * feed back time that must not count as running.
 */
#include "platform/PaceGovernor.h"

#include <algorithm>
#include <cmath>

namespace pc {

void PaceGovernor::SetRate(std::uint64_t unitsPerSecond) {
  rate_ = unitsPerSecond;
}

void PaceGovernor::Report(std::uint64_t done, std::int64_t nowNs) {
  // A repeated count would set lastStep_ to 0 and so lift the cap on the estimate in Hold.
  if (working_ && done == lastDone_) return;
  // Restarting on a lower count also keeps the unsigned subtraction below from wrapping.
  if (!working_ || done < lastDone_) {
    working_ = true;
    startNs_ = nowNs;
    haltedNs_ = 0;
    waitedNs_ = 0;
    firstDone_ = done;
    lastDone_ = done;
    workAtReport_ = 0;
    lastStep_ = 0;
    runAtReport_ = 0;
    perRunNs_ = 0;
    forgiven_ = 0;
    return;
  }
  lastStep_ = static_cast<double>(done - lastDone_);
  lastDone_ = done;
  workAtReport_ = static_cast<double>(done - firstDone_);
  runAtReport_ = PaceNs(nowNs) - static_cast<double>(waitedNs_);
  if (runAtReport_ > 0) perRunNs_ = workAtReport_ / runAtReport_;
}

void PaceGovernor::End() {
  working_ = false;
}

double PaceGovernor::PaceNs(std::int64_t nowNs) const {
  return static_cast<double>(nowNs - startNs_ - haltedNs_);
}

std::int64_t PaceGovernor::Hold(std::int64_t nowNs) {
  if (!working_ || rate_ == 0) return 0;
  const double perPaceNs = static_cast<double>(rate_) * 1e-9;  // the line's slope
  const double pace = PaceNs(nowNs);
  // The guess is 128 times the line's slope at pace 0 and 64 times at 20 ms.
  const double perRunNs =
      perRunNs_ > 0 ? perRunNs_
                    : perPaceNs / kStartShare /
                          std::exp2(pace / static_cast<double>(kGuessDoublingNs));
  const double run = pace - static_cast<double>(waitedNs_);
  double estimate = workAtReport_ + perRunNs * (run - runAtReport_);
  if (lastStep_ > 0) estimate = std::min(estimate, workAtReport_ + lastStep_);
  const double line = perPaceNs * pace - forgiven_;
  const double maxLag = perPaceNs * static_cast<double>(kMaxLagNs);
  // At 1000 units per second maxLag is 250 units, so a lag of 300 forgives 50, lowering the line
  // for later calls.
  if (line - estimate > maxLag) forgiven_ += line - estimate - maxLag;
  const double aheadNs = (estimate - line) / perPaceNs;
  if (aheadNs < static_cast<double>(kMinWaitNs)) return 0;
  return nowNs + std::llround(aheadNs);
}

void PaceGovernor::Waited(std::int64_t fromNs, std::int64_t toNs) {
  if (working_ && toNs > fromNs) waitedNs_ += toNs - fromNs;
}

void PaceGovernor::Halted(std::int64_t fromNs, std::int64_t toNs) {
  if (working_ && toNs > fromNs) haltedNs_ += toNs - fromNs;
}

}  // namespace pc
