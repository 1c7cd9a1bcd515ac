// The pace governor on given times: single decisions by table, and whole runs of a
// simulated foreground that reports its work now and then.

#include "platform/PaceGovernor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using pc::PaceGovernor;

constexpr std::int64_t kMs = 1'000'000;

// One decision after a history of events; rates are units per second.
struct Decision {
  const char* name;
  std::uint64_t rate;
  std::function<void(PaceGovernor&)> history;
  std::int64_t askedAt;
  std::int64_t holdUntil;  // 0: runs on
};

TEST(PaceGovernor, HoldsTheForegroundUntilItsWorkIsBackOnThePace) {
  const Decision decisions[] = {
      {"no pace", 0, [](PaceGovernor& g) { g.Report(0, 0); }, 5 * kMs, 0},
      {"no work reported yet", 1000, [](PaceGovernor&) {}, 5 * kMs, 0},
      // Before any progress the start share is a guess, doubled every 20 ms: 20 ms of
      // running is taken for 20 × 128 / 2 units, 1,260 ms ahead of the line.
      {"start share", 1000, [](PaceGovernor& g) { g.Report(0, 0); }, 20 * kMs, 1280 * kMs},
      // 100 units in 10 ms: 90 ms ahead.
      {"ahead", 1000,
       [](PaceGovernor& g) {
         g.Report(0, 0);
         g.Report(100, 10 * kMs);
       },
       10 * kMs, 100 * kMs},
      {"a report of the same count tells nothing", 1000,
       [](PaceGovernor& g) {
         g.Report(0, 0);
         g.Report(100, 10 * kMs);
         g.Report(100, 10 * kMs + 500);
       },
       10 * kMs, 100 * kMs},
      // Waiting counts as pace time, not as run time: after waiting until 100 ms the
      // estimate still stands at 100 and the line has reached it.
      {"on the line after its wait", 1000,
       [](PaceGovernor& g) {
         g.Report(0, 0);
         g.Report(100, 10 * kMs);
         g.Waited(10 * kMs, 100 * kMs);
       },
       100 * kMs, 0},
      // A halt stops pace time: 100 units in 10 ms of running, then 500 ms halted, is
      // still 90 ms ahead.
      {"halts earn nothing", 1000,
       [](PaceGovernor& g) {
         g.Report(0, 0);
         g.Report(100, 10 * kMs);
         g.Halted(10 * kMs, 510 * kMs);
       },
       510 * kMs, 600 * kMs},
      {"behind runs on", 1000,
       [](PaceGovernor& g) {
         g.Report(0, 0);
         g.Report(100, 200 * kMs);
       },
       200 * kMs, 0},
      {"less than the shortest wait runs on", 1000,
       [](PaceGovernor& g) {
         g.Report(0, 0);
         g.Report(100, 99'500'000);
       },
       99'500'000, 0},
      // 100 units by 1 s is 900 behind, of which all but 250 ms of work are forgiven;
      // 500 units by 1.1 s then stand 50 ahead of the forgiven line.
      {"a long lag is forgiven, not caught up", 1000,
       [](PaceGovernor& g) {
         g.Report(0, 0);
         g.Report(100, 1000 * kMs);
         EXPECT_EQ(g.Hold(1000 * kMs), 0);
         g.Report(500, 1100 * kMs);
       },
       1100 * kMs, 1150 * kMs},
      // 100 units a step, 100 units per 10 ms of running: by 50 ms of running the rate
      // says 500, but the estimate stops one step beyond the last report, at 300.
      {"the estimate goes one step beyond the last report at most", 1000,
       [](PaceGovernor& g) {
         g.Report(0, 0);
         g.Report(100, 10 * kMs);
         g.Report(200, 20 * kMs);
       },
       50 * kMs, 300 * kMs},
      {"a lower count begins the work again", 1000,
       [](PaceGovernor& g) {
         g.Report(0, 0);
         g.Report(100, 10 * kMs);
         g.Report(0, 50 * kMs);
       },
       70 * kMs, 1330 * kMs},
      {"ended work is not held", 1000,
       [](PaceGovernor& g) {
         g.Report(0, 0);
         g.Report(100, 10 * kMs);
         g.End();
       },
       10 * kMs, 0},
  };
  for (const Decision& d : decisions) {
    SCOPED_TRACE(d.name);
    PaceGovernor governor;
    governor.SetRate(d.rate);
    d.history(governor);
    EXPECT_EQ(governor.Hold(d.askedAt), d.holdUntil);
  }
}

// A foreground that does `speed(t)` units per second of its own running, is interrupted
// by the timer every 214.5 µs of it, reports every 262,144 units and is held back as the
// governor says. `halts` are (units done, seconds halted) pairs. Returns the pace time
// (seconds, halts not counted) that 64 reports of work took.
struct SimulatedRun {
  const char* name;
  std::uint64_t rate;
  std::function<double(std::uint64_t done)> speed;
  std::vector<std::pair<std::uint64_t, double>> halts;
  double expectedSeconds;
  double tolerance = 0.002;  // of the expected time
};

double Simulate(const SimulatedRun& run) {
  constexpr std::uint64_t kStep = 262'144;
  constexpr std::uint64_t kTotal = 64 * kStep;
  constexpr std::int64_t kTickNs = 214'540;
  PaceGovernor governor;
  governor.SetRate(run.rate);
  std::int64_t now = 0;
  std::int64_t halted = 0;
  double done = 0;
  std::uint64_t reported = 0;
  std::size_t nextHalt = 0;
  governor.Report(0, now);
  while (reported < kTotal) {
    // Run one timer period; a report falls due when the work crosses a step.
    done += run.speed(static_cast<std::uint64_t>(done)) * static_cast<double>(kTickNs) * 1e-9;
    now += kTickNs;
    const auto steps = static_cast<std::uint64_t>(done) / kStep * kStep;
    if (steps > reported) {
      reported = std::min(steps, kTotal);
      governor.Report(reported, now);
    }
    if (nextHalt < run.halts.size() && done >= static_cast<double>(run.halts[nextHalt].first)) {
      const auto ns = static_cast<std::int64_t>(run.halts[nextHalt++].second * 1e9);
      governor.Halted(now, now + ns);
      now += ns;
      halted += ns;
    }
    const std::int64_t until = governor.Hold(now);
    if (until > now) {
      EXPECT_GE(until - now, PaceGovernor::kMinWaitNs);
      governor.Waited(now, until);
      now = until;
    }
  }
  return static_cast<double>(now - halted) * 1e-9;
}

TEST(PaceGovernor, KeepsWholeRunsAtThePace) {
  const auto steady = [](double unitsPerSecond) {
    return [unitsPerSecond](std::uint64_t) { return unitsPerSecond; };
  };
  const SimulatedRun runs[] = {
      {"a million a second on a fast machine", 1'000'000, steady(200e6), {}, 16.777},
      {"the same on a slow one", 1'000'000, steady(20e6), {}, 16.777},
      {"a tenth of it", 100'000, steady(200e6), {}, 167.77},
      {"twenty million", 20'000'000, steady(200e6), {}, 0.839},
      // Flat out once the first report has shown it, after the cautious start.
      {"a machine too slow for the pace runs flat out", 50'000'000, steady(20e6), {}, 0.839, 0.12},
      {"a machine slowing to a quarter half way",
       1'000'000,
       [](std::uint64_t done) { return done < 8'388'608 ? 200e6 : 50e6; },
       {},
       16.777},
      {"pauses do not count", 1'000'000, steady(200e6),
       {{1'000'000, 3.0}, {9'000'000, 0.5}, {16'000'000, 10.0}}, 16.777},
  };
  for (const SimulatedRun& run : runs) {
    const double seconds = Simulate(run);
    std::printf("%s: %.3f s\n", run.name, seconds);
    EXPECT_NEAR(seconds, run.expectedSeconds, run.expectedSeconds * run.tolerance) << run.name;
  }
}

}  // namespace
