// The clock's bookkeeping: ticks owed by the shell's clock, delivered on time while the
// foreground runs, late and together while it waits, ahead on input while it is halted.

#include "hosts/clock/ClockCore.h"

#include <algorithm>
#include <cmath>

#include "platform/Host.h"

namespace pc::clock {

std::int64_t ClockCore::PeriodNs() const {
  return std::max<std::int64_t>(1000, std::llround(1e9 / Rate()));
}

std::uint64_t ClockCore::TicksDue(std::int64_t nowNs) const {
  const std::int64_t elapsed = nowNs - baseNs_.load();
  if (elapsed <= 0) return 0;
  return static_cast<std::uint64_t>(static_cast<double>(elapsed) * Rate() / 1e9);
}

std::int64_t ClockCore::DueNs(std::uint64_t tick) const {
  std::int64_t at = baseNs_.load() +
                    static_cast<std::int64_t>(std::ceil(static_cast<double>(tick) * 1e9 / Rate()));
  // The two roundings agree: at the time given, the tick is due.
  while (TicksDue(at) < tick) ++at;
  return at;
}

std::uint64_t ClockCore::TicksIn(std::int64_t ns) const {
  return static_cast<std::uint64_t>(static_cast<double>(ns) * Rate() / 1e9);
}

void ClockCore::Start() {
  rate_.store(TimerRate());
  baseNs_.store(shell_.NowNs());
  delivered_.store(0);
  putOffTo_.store(0);
  aheadTo_.store(0);
  epoch_.fetch_add(1);
  running_.store(true);
  if (waiting_.load()) {
    wake_.fetch_add(1);  // the wait arms the timer itself
  } else {
    Arm(DueNs(1));
  }
}

void ClockCore::RateChanged(double ticksPerSecond) {
  rate_.store(ticksPerSecond);
  if (!running_.load()) return;
  baseNs_.store(shell_.NowNs());
  delivered_.store(0);
  putOffTo_.store(0);
  aheadTo_.store(0);
  epoch_.fetch_add(1);
  if (waiting_.load()) {
    wake_.fetch_add(1);
  } else {
    Arm(DueNs(1));
  }
}

void ClockCore::DeliverDue(std::int64_t nowNs) {
  if (!running_.load()) return;
  const std::uint32_t epoch = epoch_.load();
  const std::uint64_t due = TicksDue(nowNs);
  std::uint64_t delivered = delivered_.load();
  // A delivery inside another one (a handler that enabled interrupts) takes only the
  // ticks that fell due since the outer one began: the ticks it still owes (a late
  // batch) are its own, and would otherwise all run inside that one handler.
  const int depth = deliveries_.load();
  deliveries_.store(depth + 1);
  std::uint64_t last = due;
  if (depth == 0) {
    // What the clock put off itself comes late by design; beyond that, a backlog is cut.
    const std::uint64_t planned = std::max(delivered, putOffTo_.load());
    const std::uint64_t cap = TicksIn(kMaxBacklogNs) + 1;
    if (due > planned + cap && epoch_.load() == epoch) {
      delivered_.compare_exchange_strong(delivered, delivered + (due - planned - cap));
    }
  } else {
    const std::uint64_t since = outerDue_.load();
    last = std::min(due, delivered_.load() + (due > since ? due - since : 0));
  }
  outerDue_.store(due);
  // The ticks come before the input queued meanwhile, which came after them: the devices
  // take it only once they have all gone, or a late batch would see it early.
  if (depth == 0) HoldQueuedInput(true);
  if (epoch_.load() == epoch) DeliverThrough(last);
  if (depth == 0) {
    HoldQueuedInput(false);
    ServiceInterrupts();
    // Input that came during the delivery is in now: run ahead to its tick, as an
    // interrupt request outside a delivery does (and again for what comes meanwhile).
    while (inputMeanwhile_.exchange(false) && waiting_.load() && epoch_.load() == epoch) {
      const std::uint32_t shows = TicksUntilShown();
      if (shows == 0) break;
      RunAhead(delivered_.load() + shows, shell_.NowNs());
      ServiceInterrupts();
    }
  }
  deliveries_.store(depth);
}

void ClockCore::DeliverThrough(std::uint64_t last) {
  const std::uint32_t epoch = epoch_.load();
  // A nested delivery (a tick inside a handler that enabled interrupts) takes its share
  // of the same count, so each tick goes out once.
  while (epoch_.load() == epoch) {
    std::uint64_t delivered = delivered_.load();
    if (delivered >= last || TimerTickPending()) break;
    if (!delivered_.compare_exchange_strong(delivered, delivered + 1)) continue;
    TimerTick();
  }
}

void ClockCore::RunAhead(std::uint64_t last, std::int64_t nowNs) {
  if (delivered_.load() >= last) return;  // among the ticks owed
  const std::int64_t ahead = DueNs(last) - nowNs;
  if (ahead > kMaxAheadNs) {
    // Ahead already from the last input (or a pass period longer than the bound): run
    // ahead as soon as real time allows it.
    if (ahead <= 2 * kMaxAheadNs) aheadTo_.store(last);
    return;
  }
  DeliverThrough(last);
}

void ClockCore::RunAheadWhenAllowed(std::int64_t nowNs) {
  const std::uint64_t last = aheadTo_.load();
  if (last == 0) return;
  if (delivered_.load() >= last) {
    aheadTo_.store(0);
  } else if (DueNs(last) - nowNs <= kMaxAheadNs) {
    aheadTo_.store(0);
    DeliverThrough(last);
  }
}

std::uint64_t ClockCore::WakeTick(std::int64_t nowNs) const {
  std::uint64_t ticks = TicksUntilShown();
  if (ticks == 0) {
    const bool alert = nowNs - inputNs_.load() < kAlertNs;
    ticks = std::max<std::uint64_t>(1, TicksIn(alert ? kAlertBatchNs : kLazyBatchNs));
  }
  ticks = std::min(ticks, std::max<std::uint64_t>(1, TicksIn(kMaxLateNs)));
  return delivered_.load() + ticks;
}

void ClockCore::Arm(std::int64_t firstNs) {
  const std::int64_t period = PeriodNs();
  if (armedNs_.load() == firstNs && armedPeriodNs_.load() == period) return;
  armedNs_.store(firstNs);
  armedPeriodNs_.store(period);
  shell_.ArmTimer(firstNs, period);
}

void ClockCore::TimerFired() {
  wake_.fetch_add(1);
  const int depth = depth_.fetch_add(1) + 1;
  DeliverDue(shell_.NowNs());
  // Only the outermost call interrupted the foreground itself; inside a wait the
  // foreground is not running.
  if (depth == 1 && !waiting_.load()) HoldForThePace();
  depth_.fetch_sub(1);
}

void ClockCore::InterruptRequest() {
  wake_.fetch_add(1);
  depth_.fetch_add(1);
  // The ticks owed first: they belong to the time before the input came, which must not
  // see it (a press would be held down through a whole late batch, and a scroll arrow
  // repeat). Then the input (DeliverDue takes it in); halted, the clock runs ahead to the
  // tick that shows it.
  const std::int64_t now = shell_.NowNs();
  inputNs_.store(now);
  DeliverDue(now);
  ServiceInterrupts();
  // Halted or held for the pace, the foreground sees no tick meanwhile; not from inside
  // a delivery, where the ticks would run inside its handler: that one runs ahead for it
  // when it is done.
  if (deliveries_.load() != 0) inputMeanwhile_.store(true);
  if (waiting_.load() && running_.load() && deliveries_.load() == 0) {
    if (const std::uint32_t shows = TicksUntilShown(); shows != 0) {
      RunAhead(delivered_.load() + shows, now);
    }
  }
  depth_.fetch_sub(1);
}

template <typename Done>
void ClockCore::Wait(std::int64_t untilNs, Done done) {
  waiting_.store(true);
  std::int64_t now = 0;
  for (;;) {
    const std::uint32_t seen = wake_.load();
    now = shell_.NowNs();
    DeliverDue(now);
    RunAheadWhenAllowed(now);
    if (done(now)) break;
    if (running_.load()) {
      const std::uint64_t tick = WakeTick(now);
      putOffTo_.store(tick);
      std::int64_t at = DueNs(tick);
      // A tick the processor has not taken yet holds the rest back: look again a tick
      // later rather than at once.
      if (at <= now) at = now + PeriodNs();
      if (untilNs != 0) at = std::min(at, untilNs);
      if (const std::uint64_t ahead = aheadTo_.load(); ahead != 0) {
        at = std::min(at, std::max(now + 1, DueNs(ahead) - kMaxAheadNs));
      }
      Arm(at);
    }
    if (wake_.load() == seen) shell_.Sleep(wake_, seen);
  }
  putOffTo_.store(0);
  if (!running_.load()) return;
  // The foreground runs on: the timer fires at the next tick due, and at its rate while
  // the count is ahead, for the pace's holds. The timer that woke the wait is at that
  // tick already.
  const std::int64_t next = std::min(std::max(DueNs(delivered_.load() + 1), now), now + PeriodNs());
  const std::int64_t period = PeriodNs();
  std::int64_t expiry = armedNs_.load();
  if (armedPeriodNs_.load() == period && expiry <= now) {
    expiry += ((now - expiry) / period + 1) * period;
  }
  if (armedPeriodNs_.load() != period || expiry < next - period || expiry > next + period) {
    Arm(next);
  }
}

void ClockCore::HoldForThePace() {
  if (Pace() == 0 && !governor_.Working()) return;
  if (!ForegroundMayWait()) return;
  const std::int64_t from = shell_.NowNs();
  FollowWork(governor_, from);
  const std::int64_t until = governor_.Hold(from);
  if (until <= from) return;
  // A guard that turns meanwhile (an Escape the work must answer) ends the hold too.
  Wait(until, [until](std::int64_t now) { return now >= until || !ForegroundMayWait(); });
  governor_.Waited(from, shell_.NowNs());
  waiting_.store(false);
}

void ClockCore::Halt() {
  Halt(DeliveredInterrupts());
}

void ClockCore::Halt(std::uint64_t before) {
  const std::int64_t from = shell_.NowNs();
  waiting_.store(true);
  halted_.store(true);
  Wait(0, [before](std::int64_t) { return DeliveredInterrupts() != before; });
  // Still waiting: no timer holds the foreground (and takes the governor) meanwhile.
  governor_.Halted(from, shell_.NowNs());
  halted_.store(false);
  waiting_.store(false);
}

void ClockCore::DropBacklog() {
  const std::uint64_t due = TicksDue(shell_.NowNs());
  std::uint64_t delivered = delivered_.load();
  while (delivered < due && !delivered_.compare_exchange_weak(delivered, due)) {
  }
}

}  // namespace pc::clock
