// The search at a pace, on the headless machine: the pace holds the foreground back at
// timer ticks, and nothing of what the search shows may change: the same appends, the
// same progress texts, the same pause points under the same Escapes. The headless
// machine's own time shows that the pace was kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/Pc.h"
#include "solver/PacedOutput.h"
#include "solver/Search.h"
#include "tests/solver/Recorder.h"

namespace {

using solver_test::Recorder;

constexpr std::int64_t kHaltNs = 1'000'000'000;  // each pause lasts a second

struct Trace {
  std::vector<std::string> appends;
  std::vector<std::string> texts;
  std::vector<Placement> pausedAt;
  std::int64_t elapsedNs = 0;  // the machine's time from the start to the end
  std::int64_t haltedNs = 0;   // of which the pauses
  std::vector<pc::PaceWait> waits;
};

// The whole search with the timer at the GUI's rate (4,660.87 ticks a second), one tick
// for each piece of output as if the timer interrupted the search there, and an Escape
// at every 1,000th append. Each pause halts for a second, then the search is resumed.
Trace PacedTrace(std::uint64_t placementsPerSecond) {
  pc::HeadlessHost host;
  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  pc::OutPort(pc::port::kTimerChannel0, 0x00);
  pc::OutPort(pc::port::kTimerChannel0, 0x01);
  pc::SetPace(placementsPerSecond);
  host.onWait = [&] { host.Tick(static_cast<int>(pc::TimerRate() * kHaltNs * 1e-9)); };

  Recorder recorder;
  PacedOutput output(&recorder);
  int appends = 0;
  recorder.onAppend = [&] {
    host.Tick();
    if (++appends % 1000 == 0) CurrentKey = KeyEscape;
  };
  recorder.onSetText = [&] { host.Tick(); };

  Trace trace;
  ResetSearch();
  SetSearchOutput(&output);
  CurrentKey = 0;
  const std::int64_t start = host.NowNs();
  output.Begin();
  for (;;) {
    RunSearch();
    if (Progress == kSearchComplete) break;
    trace.pausedAt.push_back(CurrentPlacement);
    CurrentKey = 0;
    const std::int64_t haltFrom = host.NowNs();
    pc::WaitForInterrupt();
    trace.haltedNs += host.NowNs() - haltFrom;
  }
  SetSearchOutput(nullptr);
  trace.elapsedNs = host.NowNs() - start;
  trace.appends = recorder.appends;
  trace.texts = recorder.texts;
  trace.waits = host.PaceWaits();
  return trace;
}

TEST(PacedSearch, ShowsExactlyWhatTheUnpacedSearchShowsAndKeepsThePace) {
  const Trace unpaced = PacedTrace(0);
  EXPECT_TRUE(unpaced.waits.empty());
  ASSERT_EQ(unpaced.pausedAt.size(), 7u);  // 7,729 appends

  const Trace paced = PacedTrace(1'000'000);
  EXPECT_EQ(paced.appends, unpaced.appends);
  EXPECT_EQ(paced.texts, unpaced.texts);
  EXPECT_EQ(paced.pausedAt, unpaced.pausedAt);

  // Unpaced, the headless search "runs" one tick per piece of output: under two
  // seconds. At a million placements a second it takes the 16.8 s that 8^8 placements
  // need, the pauses not counted, held back in many short waits.
  const double unpacedSeconds = static_cast<double>(unpaced.elapsedNs - unpaced.haltedNs) * 1e-9;
  const double pacedSeconds = static_cast<double>(paced.elapsedNs - paced.haltedNs) * 1e-9;
  EXPECT_LT(unpacedSeconds, 2.0);
  EXPECT_NEAR(pacedSeconds, 16.777, 0.5);
  EXPECT_GT(paced.waits.size(), 1000u);
  std::int64_t waited = 0;
  for (const pc::PaceWait& w : paced.waits) {
    EXPECT_GT(w.untilNs, w.fromNs);
    waited += w.untilNs - w.fromNs;
  }
  EXPECT_NEAR(static_cast<double>(waited) * 1e-9, pacedSeconds - unpacedSeconds, 0.5);
}

// Faster paces take proportionally less time (well below what this machine's search can
// do: one tick of run time per piece of output, about ten million placements a second);
// one far beyond it does not hold it back at all.
TEST(PacedSearch, TakesTheTimeThePaceGives) {
  struct Case {
    std::uint64_t pace;
    double seconds;
  };
  for (const Case c : {Case{2'000'000, 8.389}, Case{4'000'000, 4.194}}) {
    const Trace trace = PacedTrace(c.pace);
    EXPECT_NEAR(static_cast<double>(trace.elapsedNs - trace.haltedNs) * 1e-9, c.seconds,
                c.seconds * 0.05)
        << c.pace;
  }
  EXPECT_TRUE(PacedTrace(1'000'000'000'000).waits.empty());
}

}  // namespace
