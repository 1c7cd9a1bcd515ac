// The clock core's bookkeeping over time the test controls: the ticks due, in order and
// each once, late and together while the foreground waits, ahead on input while it is
// halted, a backlog cut, the pace's holds, and the timer armed no more than needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/clock/ClockFixture.h"

namespace clock_test {
namespace {

using pc::clock::ClockCore;

constexpr double RateOf(std::uint16_t divisor) {
  return pc::kTimerInputHz / (divisor == 0 ? 65536.0 : divisor);
}

std::uint64_t TicksIn(std::int64_t ns, double rate) {
  return static_cast<std::uint64_t>(static_cast<double>(ns) * rate / 1e9);
}

// ---- the foreground runs ---------------------------------------------------------

TEST_F(ClockTest, TicksComeOnTimeWhileTheForegroundRuns) {
  struct Case {
    std::uint16_t divisor;
    std::int64_t runNs;
  };
  // Each case is a rate change: the count starts again from it.
  for (const Case c : {Case{0, 10 * kSecond}, Case{kGuiDivisor, 3 * kSecond},
                       Case{4096, 2 * kSecond}, Case{1193, kSecond}}) {
    SCOPED_TRACE("divisor " + std::to_string(c.divisor));
    Restart(c.divisor);
    const double rate = RateOf(c.divisor);
    shell.Run(c.runNs);
    ExpectTicksInOrder(rate);
    // The last tick due may be a timer period away still.
    EXPECT_LE(record.ticks, DueSince(startNs, rate));
    EXPECT_GE(record.ticks + 1, DueSince(startNs, rate));
    double latest = 0;
    for (const Event& e : record.events) {
      latest = std::max(latest, static_cast<double>(e.atNs) - DueNs(e.tick, rate));
    }
    EXPECT_LE(latest, 1e9 / rate + 1) << "a tick later than one period";
  }
}

TEST_F(ClockTest, ARateChangeCountsOnFromItsMoment) {
  Restart(0);
  shell.Run(kSecond + 300 * kMs);  // 23 ticks and most of a 24th
  const std::uint64_t before = record.ticks;
  EXPECT_LE(before, 23u);
  EXPECT_GE(before, 22u);  // the 23rd may still wait for the timer's next expiry
  SetDivisor(kGuiDivisor);
  const std::int64_t changed = shell.now;
  shell.KeyAt(changed + kSecond);  // ends the rest below with every tick due delivered
  record.hint = false;
  RestUntil(changed + kSecond);
  // The part of a tick begun at the old rate is not carried over.
  EXPECT_EQ(record.ticks, before + DueSince(changed, RateOf(kGuiDivisor)));
  EXPECT_EQ(core.TicksDelivered(), DueSince(changed, RateOf(kGuiDivisor)));
}

// ---- the foreground waits --------------------------------------------------------

TEST_F(ClockTest, HaltedTicksComeLateAndTogetherAtMostUntilTheyCanShow) {
  struct Case {
    const char* name;
    bool hint;
  };
  for (const Case c : {Case{"with the program's hint", true}, Case{"without a hint", false}}) {
    SCOPED_TRACE(c.name);
    Restart(kGuiDivisor);
    const double rate = RateOf(kGuiDivisor);
    record.hint = c.hint;
    const int sleepsBefore = shell.sleeps;
    RestUntil(startNs + 10 * kSecond);
    ExpectTicksInOrder(rate);
    // The rest ends at a wake-up, with every tick due delivered.
    EXPECT_EQ(record.ticks, DueSince(startNs, rate));
    const int wakes = shell.sleeps - sleepsBefore;
    double latest = 0;
    int passesLate = 0;
    for (const Event& e : record.events) {
      const double late = static_cast<double>(e.atNs) - DueNs(e.tick, rate);
      latest = std::max(latest, late);
      // A pass that draws the blink comes on its tick.
      if (e.tick % kPassEvery == 0 && e.tick % kBlinkEvery < kPassEvery && late > 1) ++passesLate;
    }
    if (c.hint) {
      EXPECT_EQ(passesLate, 0);
      // One wake-up a blink: 46.6 in ten seconds.
      EXPECT_GE(wakes, 45);
      EXPECT_LE(wakes, 48);
    } else {
      EXPECT_LE(latest, static_cast<double>(ClockCore::kLazyBatchNs));
      EXPECT_LE(wakes, 10 * kSecond / (ClockCore::kLazyBatchNs - kMs));
      EXPECT_GE(wakes, 10 * kSecond / (ClockCore::kLazyBatchNs + kMs));
    }
  }
}

TEST_F(ClockTest, AKeyAtRestIsTakenAtOnceByRunningAhead) {
  Restart(kGuiDivisor);
  const double rate = RateOf(kGuiDivisor);
  // Keys at rest, 2 to 20 ms after the pass that drew a blink: the ticks owed then hold
  // no pass, and only running ahead serves them at once.
  std::int64_t at = 0;
  for (int i = 0; i < 30; ++i) {
    const std::uint64_t blink = static_cast<std::uint64_t>(10 + 2 * i) * kBlinkEvery;
    const std::uint64_t pass = (blink + kPassEvery - 1) / kPassEvery * kPassEvery;
    at = static_cast<std::int64_t>(DueNs(pass, rate)) + (2 + i * 7 % 19) * kMs;
    shell.KeyAt(at);
  }
  RestUntil(at + kSecond);
  ExpectTicksInOrder(rate);
  int keys = 0;
  std::int64_t keyAt = 0;
  for (const Event& e : record.events) {
    if (e.kind == 'K') {
      keyAt = e.atNs;
      ++keys;
    }
    if (e.kind != 'P') continue;
    SCOPED_TRACE("pass at tick " + std::to_string(e.tick));
    EXPECT_EQ(e.atNs, keyAt) << "the key waited for its pass";
    // Among the ticks owed, or ahead of real time by at most the pass period.
    EXPECT_LE(DueNs(e.tick, rate) - static_cast<double>(e.atNs), kPassEvery * 1e9 / rate);
  }
  EXPECT_EQ(keys, 30);
  EXPECT_EQ(record.ticks, DueSince(startNs, rate));
  EXPECT_EQ(BlinksRunAhead(rate), 0);
}

// Without the program's hint nothing runs ahead, and a key waits for its pass on the tick
// grid; but that pass is not late on top of the wait: after input the batches are short.
TEST_F(ClockTest, WithoutTheHintAKeysPassComesOnItsTick) {
  Restart(kGuiDivisor);
  const double rate = RateOf(kGuiDivisor);
  record.hint = false;
  for (int i = 0; i < 20; ++i) shell.KeyAt(startNs + kSecond + i * 257 * kMs + i * i * kMs / 7);
  RestUntil(startNs + 8 * kSecond);
  ExpectTicksInOrder(rate);
  int passes = 0;
  std::int64_t keyAt = 0;
  for (const Event& e : record.events) {
    if (e.kind == 'K') keyAt = e.atNs;
    if (e.kind != 'P') continue;
    ++passes;
    const double late = static_cast<double>(e.atNs) - DueNs(e.tick, rate);
    EXPECT_GE(late, 0);
    EXPECT_LE(late, static_cast<double>(ClockCore::kAlertBatchNs));
    EXPECT_LE(static_cast<double>(e.atNs - keyAt),
              kPassEvery * 1e9 / rate + static_cast<double>(ClockCore::kAlertBatchNs));
  }
  EXPECT_EQ(passes, 20);
}

// A second key while the count is still ahead from the first: running ahead to its pass
// would take the count past kMaxAheadNs, so it waits, but only until that is allowed:
// at most two pass periods less kMaxAheadNs, not until the pass is due.
TEST_F(ClockTest, AKeyInQuickSuccessionWaitsOnlyUntilRunningAheadIsAllowed) {
  Restart(kGuiDivisor);
  const double rate = RateOf(kGuiDivisor);
  const double period = kPassEvery * 1e9 / rate;
  for (int i = 0; i < 20; ++i) {
    const std::uint64_t blink = static_cast<std::uint64_t>(10 + 2 * i) * kBlinkEvery;
    const std::uint64_t pass = (blink + kPassEvery - 1) / kPassEvery * kPassEvery;
    const auto first = static_cast<std::int64_t>(DueNs(pass, rate)) + (2 + i * 7 % 19) * kMs;
    shell.KeyAt(first);
    shell.KeyAt(first + (3 + i % 5 * 3) * kMs);
  }
  RestUntil(startNs + 20 * kSecond);
  ExpectTicksInOrder(rate);
  std::vector<std::int64_t> keys;
  std::vector<std::int64_t> passes;
  for (const Event& e : record.events) {
    if (e.kind == 'K') keys.push_back(e.atNs);
    if (e.kind == 'P') passes.push_back(e.atNs);
  }
  ASSERT_EQ(keys.size(), 40u);
  ASSERT_EQ(passes.size(), 40u);  // each key was taken by a pass of its own
  double longest = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    longest = std::max(longest, static_cast<double>(passes[k] - keys[k]));
  }
  EXPECT_GT(longest, 0) << "no key ever found the count ahead";
  EXPECT_LE(longest, 2 * period - static_cast<double>(ClockCore::kMaxAheadNs) + 1e9 / rate);
}

// A key that arrives while a pass of a late batch has interrupts enabled: it goes in
// after the batch (never a run ahead inside that pass, where no pass can run), and then
// the clock runs ahead to its pass at once.
TEST_F(ClockTest, AKeyInsideALateBatchGoesInAfterItAndRunsAhead) {
  Restart(kGuiDivisor);
  const double rate = RateOf(kGuiDivisor);
  record.nestEvery = 1;
  record.nestEnabled = true;
  for (int i = 0; i < 10; ++i) {
    const std::uint64_t blink = static_cast<std::uint64_t>(5 + 3 * i) * kBlinkEvery;
    const std::uint64_t pass = (blink + kPassEvery - 1) / kPassEvery * kPassEvery;
    // The batch that wakes for this pass begins with the owed ticks since the last.
    shell.KeyAt(static_cast<std::int64_t>(DueNs(pass, rate) + 1e9 / rate));
  }
  RestUntil(startNs + 20 * kSecond);
  ExpectTicksInOrder(rate);
  int taken = 0;
  std::int64_t keyAt = 0;
  for (const Event& e : record.events) {
    if (e.kind == 'K') keyAt = e.atNs;
    if (e.kind != 'P') continue;
    ++taken;
    EXPECT_EQ(e.atNs, keyAt) << "the key waited for its pass";
  }
  EXPECT_EQ(taken, 10);
  EXPECT_EQ(record.passesLost, 0);
}

// The ticks owed when input comes belong to the time before it: they all run before the
// input reaches its device, or every pass of a late batch would see a press that came
// at its end (a click on a scroll arrow would repeat). The devices' own pump at each end
// of interrupt must not take it early either.
TEST_F(ClockTest, TheTicksOwedGoInBeforeTheInput) {
  for (const bool hint : {true, false}) {
    SCOPED_TRACE(hint ? "with the hint" : "without");
    Restart(kGuiDivisor);
    const double rate = RateOf(kGuiDivisor);
    record.hint = hint;
    // Half way between two blinks, and inside a batch without the hint.
    const std::int64_t keyAt = startNs + kSecond + 107 * kMs + 13 * kMs / 10;
    shell.KeyAt(keyAt);
    RestUntil(keyAt + kSecond);
    std::size_t key = 0;
    while (key < record.events.size() && record.events[key].kind != 'K') ++key;
    ASSERT_LT(key, record.events.size());
    int owedBefore = 0;
    int owedAfter = 0;
    for (std::size_t i = 0; i < record.events.size(); ++i) {
      const Event& e = record.events[i];
      if (e.kind != 'T' || e.atNs != keyAt || DueNs(e.tick, rate) > static_cast<double>(keyAt))
        continue;
      ++(i < key ? owedBefore : owedAfter);
    }
    EXPECT_GT(owedBefore, 0) << "no ticks were owed when the key came";
    EXPECT_EQ(owedAfter, 0);
  }
}

// A minute of the machine's time at rest, with keys, short runs of the foreground after
// them, and ticks nesting in their handler: every tick once, in order, the count exact.
TEST_F(ClockTest, AMinuteOfKeysAndRestKeepsTheCountExact) {
  for (const bool nestEnabled : {false, true}) {
    SCOPED_TRACE(nestEnabled ? "ticks nest where the handler enabled interrupts"
                             : "ticks land while the handler has them disabled");
    Restart(kGuiDivisor);
    const double rate = RateOf(kGuiDivisor);
    record.nestEvery = 337;
    record.nestEnabled = nestEnabled;
    std::mt19937 random(21);
    std::uniform_int_distribution<std::int64_t> gap(kMs, 900 * kMs);
    const std::int64_t end = startNs + 60 * kSecond;
    std::int64_t next = startNs + gap(random);
    while (shell.now < end) {
      if (next < end) shell.KeyAt(next);
      RestUntil(std::min(next, end));
      if (shell.now < end) shell.Run(gap(random) / 100);  // the key's work
      next = shell.now + gap(random);
    }
    RestUntil(end);
    shell.Run(0);  // a timer that expired inside the last handler comes as it returns
    ExpectTicksInOrder(rate);
    EXPECT_EQ(record.ticks, DueSince(startNs, rate));
    EXPECT_EQ(record.maxDepth, nestEnabled ? 2 : 1);
    // A tick nested in a pass is one that fell due while it ran, never the batch it is in.
    EXPECT_EQ(record.passesLost, 0);
    EXPECT_EQ(BlinksRunAhead(rate), 0);
  }
}

// ---- ticks faster than they are handled -------------------------------------------

TEST_F(ClockTest, ATickLandingInItsHandlerIsHeldOrNestsOnceNeverMerged) {
  for (const bool nestEnabled : {false, true}) {
    SCOPED_TRACE(nestEnabled ? "interrupts enabled" : "interrupts disabled");
    Restart(kGuiDivisor);
    const double rate = RateOf(kGuiDivisor);
    record.nestEvery = 7;  // every 7th handler (or third pass) takes three periods
    record.nestEnabled = nestEnabled;
    shell.Run(2 * kSecond);
    ExpectTicksInOrder(rate);
    EXPECT_LE(record.ticks, DueSince(startNs, rate));
    EXPECT_GE(record.ticks + 1, DueSince(startNs, rate));
    EXPECT_EQ(record.maxDepth, nestEnabled ? 2 : 1);
    EXPECT_EQ(record.passesLost, 0);
  }
}

// ---- a backlog ----------------------------------------------------------------------

TEST_F(ClockTest, ABacklogAfterAStopIsCutNotReplayed) {
  struct Case {
    const char* name;
    bool halted;
    std::int64_t stopNs;
    bool dropped;  // the host dropped the backlog itself (it saw the stop)
  };
  const double rate = RateOf(kGuiDivisor);
  const std::uint64_t cap = TicksIn(ClockCore::kMaxBacklogNs, rate) + 1;
  for (const Case c : {Case{"running, stopped 10 s", false, 10 * kSecond, false},
                       Case{"halted, stopped 10 s", true, 10 * kSecond, false},
                       Case{"running, stopped 0.2 s", false, 200 * kMs, false},
                       Case{"running, continued and dropped", false, 10 * kSecond, true}}) {
    SCOPED_TRACE(c.name);
    Restart(kGuiDivisor);
    const std::int64_t stopAt = startNs + 1 * kSecond + 37 * kMs;
    if (c.dropped) {
      shell.Run(stopAt - shell.now);
      shell.now += c.stopNs;
      core.DropBacklog();
    } else {
      shell.StopAt(stopAt, c.stopNs);
    }
    const std::int64_t end = startNs + c.stopNs + 2 * kSecond;
    if (c.halted) {
      RestUntil(end);
    } else {
      shell.Run(end - shell.now);
    }
    // The most ticks handled at one moment.
    std::uint64_t burst = 0;
    std::uint64_t run = 0;
    std::int64_t at = -1;
    for (const Event& e : record.events) {
      run = e.atNs == at ? run + 1 : 1;
      at = e.atNs;
      burst = std::max(burst, run);
    }
    const std::uint64_t missed = DueSince(startNs, rate) - record.ticks;
    if (c.stopNs < ClockCore::kMaxBacklogNs) {
      EXPECT_LE(missed, 1u) << "a short stop is caught up";
    } else if (c.dropped) {
      EXPECT_LE(burst, 2u);
    } else {
      // What the clock put off itself (up to a blink and a pass) plus the cap.
      EXPECT_LE(burst, cap + (c.halted ? kBlinkEvery + kPassEvery : 1));
      EXPECT_GE(missed, TicksIn(c.stopNs, rate) - 2 * cap - kBlinkEvery - kPassEvery);
    }
  }
}

TEST_F(ClockTest, WhatTheClockPutsOffItselfIsNeverCut) {
  Restart(kGuiDivisor);
  const double rate = RateOf(kGuiDivisor);
  // The program says nothing shows for 0.86 s: far past the backlog's cap.
  record.hintOverride = 4000;
  RestUntil(startNs + 8 * kSecond);
  ExpectTicksInOrder(rate);
  EXPECT_EQ(record.ticks, DueSince(startNs, rate));
}

// ---- the pace ----------------------------------------------------------------------

// The foreground does 50 units of work a microsecond at a pace of one a microsecond and
// reports it as the search does, every 262,144 units (about 16 times a second at the
// pace), with a pause (a halt) in the middle and keys meanwhile: the work keeps the pace
// to a fraction of a percent only if the governor hears of every hold and every halt.
// A key during a hold is taken at once, the clock running ahead, and the pace still
// holds: the timer goes on firing while real time catches up.
TEST_F(ClockTest, ThePaceHoldsTheForegroundAndHearsOfEveryHoldAndHalt) {
  constexpr std::uint64_t kPace = 1'000'000;
  constexpr std::uint64_t kPerMicrosecond = 50;
  constexpr std::uint64_t kReportEvery = 262'144;
  struct Case {
    const char* name;
    std::int64_t pauseNs;
  };
  for (const Case c : {Case{"no pause", 0}, Case{"paused 2 s", 2 * kSecond}}) {
    SCOPED_TRACE(c.name);
    Restart(kGuiDivisor);
    const double rate = RateOf(kGuiDivisor);
    pc::SetPace(kPace);
    for (int i = 0; i < 12; ++i) shell.KeyAt(startNs + 200 * kMs + i * 437 * kMs);
    std::uint64_t done = 0;
    pc::ReportWork(0);
    std::int64_t from = 0;
    std::int64_t pausedSoFar = 0;
    double furthestAhead = 0;  // of the pace's line at a report, in units
    const auto work = [&](std::int64_t forNs) {
      const std::int64_t until = shell.now + forNs;
      while (shell.now < until) {
        shell.Run(10'000);
        const std::uint64_t before = done;
        done += 10 * kPerMicrosecond;
        if (done / kReportEvery == before / kReportEvery) continue;
        pc::ReportWork(done);
        const double line =
            static_cast<double>(kPace) * static_cast<double>(shell.now - from - pausedSoFar) / 1e9;
        // Past the first guess of the work's speed (the first reports).
        if (shell.now - from > kSecond) {
          furthestAhead = std::max(furthestAhead, static_cast<double>(done) - line);
        }
      }
    };
    from = shell.now;
    work(3 * kSecond);
    const std::int64_t pauseFrom = shell.now;
    if (c.pauseNs != 0) RestUntil(shell.now + c.pauseNs);
    const std::int64_t paused = shell.now - pauseFrom;
    pausedSoFar = paused;
    work(3 * kSecond);
    pc::EndWork();
    const double expected =
        static_cast<double>(kPace) * static_cast<double>(shell.now - from - paused) / 1e9;
    EXPECT_NEAR(static_cast<double>(done), expected, 0.005 * expected);
    // Never far ahead of the line: no burst of unpaced work while real time catches up
    // with a count run ahead (the first report's guess aside, a few ms of work).
    EXPECT_LT(furthestAhead, 0.03 * kPace) << furthestAhead;
    ExpectTicksInOrder(rate);
    int passes = 0;
    int atOnce = 0;
    std::int64_t keyAt = 0;
    for (const Event& e : record.events) {
      if (e.kind == 'K') keyAt = e.atNs;
      if (e.kind != 'P') continue;
      ++passes;
      atOnce += e.atNs == keyAt;
      EXPECT_LE(e.atNs - keyAt, 1e9 / rate * kPassEvery + 1) << "missed its pass";
    }
    EXPECT_EQ(passes, 12);
    // A key that comes while the foreground itself runs waits for the next tick; one in
    // a hold or a halt (nearly all) is taken at once.
    EXPECT_GE(atOnce, 10);
  }
}

// A key the work must answer (Escape, say) turns its guard: the hold in progress ends
// then and there, not when the pace would have let the foreground go.
TEST_F(ClockTest, AHoldEndsWhenAGuardTurns) {
  Restart(kGuiDivisor);
  pc::SetPace(1'000'000);
  pc::SetWorkGuard(ModelWorkGuard);
  record.keyClosesGuard = true;
  const std::int64_t keyAt = startNs + 700 * kMs + 123'457;
  shell.KeyAt(keyAt);
  std::uint64_t done = 0;
  pc::ReportWork(0);
  std::int64_t resumed = -1;  // the first moment the foreground ran after the key
  std::int64_t heldAtKey = 0;
  while (shell.now < keyAt + 100 * kMs) {
    const std::int64_t before = shell.now;
    shell.Run(10'000);
    done += 500;
    if (done % 262'144 < 500) pc::ReportWork(done);
    if (resumed < 0 && shell.now > keyAt) {
      resumed = shell.now;
      heldAtKey = shell.now - before - 10'000;  // the slice's wait, if it waited
    }
  }
  pc::EndWork();
  ASSERT_GE(resumed, 0);
  EXPECT_GT(heldAtKey, 0) << "the key did not come during a hold";
  EXPECT_LE(resumed - keyAt, 10'000) << "the hold went on after the guard turned";
}

// ---- what it costs -------------------------------------------------------------------

// A host marks itself halted for its handlers (they leave their changes to the halt's
// end) after counting the interrupts: one that comes between the count and the halt
// ends the halt at once, as one during it would, rather than waiting for the next.
TEST_F(ClockTest, AHaltCountsFromTheCallersCount) {
  Restart(kGuiDivisor);
  shell.now += 10 * kMs;
  const std::uint64_t before = pc::DeliveredInterrupts();
  core.TimerFired();  // the ticks owed, between the count and the halt
  ASSERT_NE(pc::DeliveredInterrupts(), before);
  const int sleeps = shell.sleeps;
  const std::int64_t at = shell.now;
  core.Halt(before);
  EXPECT_EQ(shell.sleeps, sleeps) << "the halt waited for another interrupt";
  EXPECT_EQ(shell.now, at);
}

TEST_F(ClockTest, AtRestTheTimerIsArmedOnceAWakeUp) {
  Restart(kGuiDivisor);
  const int armsBefore = shell.arms;
  const int sleepsBefore = shell.sleeps;
  const int firesBefore = shell.fires;
  RestUntil(startNs + 10 * kSecond);
  const int wakes = shell.sleeps - sleepsBefore;
  // Each halt arms the timer for the tick it wakes at; the wake-up leaves it ticking at
  // the rate, which the next halt replaces before it fires again.
  EXPECT_LE(shell.arms - armsBefore, wakes + 1);
  EXPECT_EQ(shell.fires - firesBefore, wakes);
  // A key costs one arming more: the timer goes back to the next tick due.
  for (int i = 1; i <= 10; ++i) shell.KeyAt(startNs + 10 * kSecond + i * 333 * kMs);
  const int armsAtKeys = shell.arms;
  const int sleepsAtKeys = shell.sleeps;
  RestUntil(startNs + 14 * kSecond);
  EXPECT_LE(shell.arms - armsAtKeys, shell.sleeps - sleepsAtKeys + 10 + 1);
}

}  // namespace
}  // namespace clock_test
