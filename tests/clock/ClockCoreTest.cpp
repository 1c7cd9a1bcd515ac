// The clock core's bookkeeping over time the test controls: the ticks due, in order and
// each once, late and together while the foreground waits, ahead on input while it is
// halted, a backlog cut, the pace's holds, and the timer armed no more than needed.

#include <gtest/gtest.h>

#include <random>
#include <string>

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
}

TEST_F(ClockTest, InputGoesInBeforeTheTicksOwed) {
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
    EXPECT_EQ(owedBefore, 0);
    EXPECT_GT(owedAfter, 0) << "no ticks were owed when the key came";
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
  }
}

// ---- ticks faster than they are handled -------------------------------------------

TEST_F(ClockTest, ATickLandingInItsHandlerIsHeldOrNestsOnceNeverMerged) {
  for (const bool nestEnabled : {false, true}) {
    SCOPED_TRACE(nestEnabled ? "interrupts enabled" : "interrupts disabled");
    Restart(kGuiDivisor);
    const double rate = RateOf(kGuiDivisor);
    record.nestEvery = 7;  // every 7th handler takes three periods
    record.nestEnabled = nestEnabled;
    shell.Run(2 * kSecond);
    ExpectTicksInOrder(rate);
    EXPECT_LE(record.ticks, DueSince(startNs, rate));
    EXPECT_GE(record.ticks + 1, DueSince(startNs, rate));
    EXPECT_EQ(record.maxDepth, nestEnabled ? 2 : 1);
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
// to a fraction of a percent only if the governor hears of every hold and every halt. A
// key during the holds waits for its pass on the tick grid: the pace runs nothing ahead.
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
    const auto work = [&](std::int64_t forNs) {
      const std::int64_t until = shell.now + forNs;
      while (shell.now < until) {
        shell.Run(10'000);
        const std::uint64_t before = done;
        done += 10 * kPerMicrosecond;
        if (done / kReportEvery != before / kReportEvery) pc::ReportWork(done);
      }
    };
    const std::int64_t from = shell.now;
    work(3 * kSecond);
    const std::int64_t pauseFrom = shell.now;
    if (c.pauseNs != 0) RestUntil(shell.now + c.pauseNs);
    const std::int64_t paused = shell.now - pauseFrom;
    work(3 * kSecond);
    pc::EndWork();
    const double expected = static_cast<double>(kPace) *
                            static_cast<double>(shell.now - from - paused) / 1e9;
    EXPECT_NEAR(static_cast<double>(done), expected, 0.005 * expected);
    ExpectTicksInOrder(rate);
    int passes = 0;
    std::int64_t keyAt = 0;
    for (const Event& e : record.events) {
      if (e.kind == 'K') keyAt = e.atNs;
      if (e.kind != 'P') continue;
      ++passes;
      // Halted, a key may run ahead; the pace must not.
      if (keyAt >= pauseFrom && keyAt < pauseFrom + paused) continue;
      EXPECT_GE(static_cast<double>(e.atNs), DueNs(e.tick, rate)) << "ran ahead";
      EXPECT_LE(e.atNs - keyAt, 1e9 / rate * kPassEvery + 1) << "missed its pass";
    }
    EXPECT_EQ(passes, 12);
  }
}

// ---- what it costs -------------------------------------------------------------------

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
