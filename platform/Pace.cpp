// The processor's pace as the program and the hosts see it: the rate set for the
// machine, the work the foreground reports, and the guards of the program and of its
// work. The hosts do the holding back (PaceGovernor.h); this is only the state between
// them.

#include <atomic>

#include "platform/Host.h"
#include "platform/PaceGovernor.h"
#include "platform/Pc.h"
#include "platform/private/Machine.h"

namespace pc {
namespace machine {
namespace {

std::atomic<std::uint64_t> pace{0};
std::atomic<std::uint64_t> workDone{0};
std::atomic<bool> working{false};
std::atomic<PaceGuard> guard{nullptr};
std::atomic<PaceGuard> workGuard{nullptr};

static_assert(std::atomic<PaceGuard>::is_always_lock_free);

}  // namespace

void ResetPace() {
  pace.store(0);
  workDone.store(0);
  working.store(false);
  guard.store(nullptr);
  workGuard.store(nullptr);
}

}  // namespace machine

void ReportWork(std::uint64_t unitsDone) {
  machine::workDone.store(unitsDone, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  machine::working.store(true, std::memory_order_relaxed);
}

void EndWork() {
  machine::working.store(false, std::memory_order_relaxed);
}

void SetPaceGuard(PaceGuard mayHold) {
  machine::guard.store(mayHold, std::memory_order_relaxed);
}

void SetWorkGuard(PaceGuard mayHold) {
  machine::workGuard.store(mayHold, std::memory_order_relaxed);
}

void SetPace(std::uint64_t unitsPerSecond) {
  machine::pace.store(unitsPerSecond, std::memory_order_relaxed);
}

std::uint64_t Pace() {
  return machine::pace.load(std::memory_order_relaxed);
}

WorkState CurrentWork() {
  const bool active = machine::working.load(std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return WorkState{active, machine::workDone.load(std::memory_order_relaxed)};
}

bool ForegroundMayWait() {
  if (!InterruptsEnabled() || machine::LatchHeld()) return false;
  const PaceGuard program = machine::guard.load(std::memory_order_relaxed);
  if (program != nullptr && !program()) return false;
  const PaceGuard work = machine::workGuard.load(std::memory_order_relaxed);
  return work == nullptr || work();
}

void FollowWork(PaceGovernor& governor, std::int64_t nowNs) {
  governor.SetRate(Pace());
  const WorkState work = CurrentWork();
  if (work.active) {
    governor.Report(work.done, nowNs);
  } else if (governor.Working()) {
    governor.End();
  }
}

}  // namespace pc
