// The search at a pace, on the headless machine: the pace holds the foreground back at
// timer ticks, and nothing of what the search shows may change: the same appends, the
// same progress texts, the same pause points under the same Escapes. The machine's own
// time shows that the pace was kept, and how soon an Escape pauses at any pace.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/PaceGovernor.h"
#include "platform/Pc.h"
#include "solver/PacedOutput.h"
#include "solver/Report.h"
#include "solver/Search.h"
#include "tests/solver/Recorder.h"

namespace {

using solver_test::Bytes;
using solver_test::Recorder;

constexpr std::int64_t kHaltNs = 1'000'000'000;  // each pause lasts a second
// The machine's run time follows the search's work: a tick of the timer for every 2,048
// placements (about ten million a second), delivered where the search next calls out,
// as if the timer had interrupted it on the way there.
constexpr std::uint64_t kPlacementsPerTick = 2048;
// The first permutation, where the first pause test is made: (7, 6, 5, 4, 3, 2, 1, 0)
// after 342,391 advances.
constexpr Placement kFirstPermutation = {7, 6, 5, 4, 3, 2, 1, 0};

// Placements the odometer has advanced over since the start: CurrentPlacement read as a
// number in base 8, row 0 the lowest digit.
std::uint64_t Advanced() {
  if (Progress == kSearchComplete) return kPlacements;
  std::uint64_t n = 0;
  for (int row = 7; row >= 0; --row) n = n * 8 + CurrentPlacement[static_cast<std::size_t>(row)];
  return n;
}

double Seconds(std::int64_t ns) {
  return static_cast<double>(ns) * 1e-9;
}

struct Trace {
  std::vector<std::string> appends;
  std::vector<std::string> texts;
  std::vector<Placement> pausedAt;
  std::vector<std::int64_t> textNs;  // machine time at each text, pauses not counted
  std::int64_t elapsedNs = 0;        // the machine's time from the start to the end
  std::int64_t haltedNs = 0;         // of which the pauses
  std::vector<pc::PaceWait> waits;
  std::optional<std::int64_t> escapeNs;  // when the timer put an Escape into CurrentKey

  double RunSeconds() const { return Seconds(elapsedNs - haltedNs); }
};

// A timer handler that stands for a GUI pass taking an Escape at a given machine time:
// it puts the Escape into CurrentKey there, as the pass does with a key it pops.
pc::HeadlessHost* timerHost = nullptr;
std::int64_t escapeAtNs = -1;
std::int64_t giveUpAtNs = -1;
std::optional<std::int64_t> escapedAtNs;
struct GaveUp {};

void EscapeTimer() {
  const std::int64_t now = timerHost->NowNs();
  if (escapeAtNs >= 0 && !escapedAtNs && now >= escapeAtNs) {
    CurrentKey = KeyEscape;
    escapedAtNs = now;
  }
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  // A hold far beyond the point of the test: stop rather than tick through it.
  if (giveUpAtNs >= 0 && now >= giveUpAtNs) throw GaveUp{};
}

struct Pacing {
  std::uint64_t pace = 0;
  int escapeEvery = 1000;          // appends; 0 for none
  std::int64_t escapeAtNs = -1;    // an Escape taken by the timer at this machine time
  std::int64_t giveUpAtNs = -1;    // machine time after which the run is abandoned
  bool stopAtFirstPause = false;
  KeyCode keyAtStart = 0;          // what CurrentKey holds when the search begins
};

// The search with the timer at the GUI's rate (4,660.87 ticks a second) and an Escape at
// every `escapeEvery`th append. Each pause halts for a second, then the search is resumed.
Trace PacedTrace(const Pacing& run) {
  pc::HeadlessHost host;
  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  pc::OutPort(pc::port::kTimerChannel0, 0x00);
  pc::OutPort(pc::port::kTimerChannel0, 0x01);
  timerHost = &host;
  escapeAtNs = run.escapeAtNs;
  giveUpAtNs = run.giveUpAtNs;
  escapedAtNs.reset();
  pc::SetVector(pc::kTimerVector, EscapeTimer);
  pc::SetPace(run.pace);
  host.onWait = [&] { host.Tick(static_cast<int>(pc::TimerRate() * Seconds(kHaltNs))); };

  Trace trace;
  Recorder recorder;
  PacedOutput output(&recorder);
  std::uint64_t ticked = 0;  // placements whose ticks have been delivered
  const auto runUpToHere = [&] {
    const std::uint64_t advanced = Advanced();
    if (advanced <= ticked) return;
    host.Tick(static_cast<int>((advanced - ticked) / kPlacementsPerTick));
    ticked = advanced - (advanced - ticked) % kPlacementsPerTick;
  };
  int appends = 0;
  recorder.onAppend = [&] {
    runUpToHere();
    if (run.escapeEvery > 0 && ++appends % run.escapeEvery == 0) CurrentKey = KeyEscape;
  };
  std::int64_t start = 0;
  recorder.onSetText = [&] {
    runUpToHere();
    trace.textNs.push_back(host.NowNs() - start - trace.haltedNs);
  };

  ResetSearch();
  SetSearchOutput(&output);
  CurrentKey = run.keyAtStart;
  start = host.NowNs();
  output.Begin();
  try {
    for (;;) {
      RunSearch();
      if (Progress == kSearchComplete) break;
      trace.pausedAt.push_back(CurrentPlacement);
      if (run.stopAtFirstPause) break;
      CurrentKey = 0;
      const std::int64_t haltFrom = host.NowNs();
      pc::WaitForInterrupt();
      trace.haltedNs += host.NowNs() - haltFrom;
    }
  } catch (const GaveUp&) {
  }
  SetSearchOutput(nullptr);
  trace.elapsedNs = host.NowNs() - start;
  trace.appends = recorder.appends;
  trace.texts = recorder.texts;
  trace.waits = host.PaceWaits();
  if (escapedAtNs) trace.escapeNs = *escapedAtNs - start;
  timerHost = nullptr;
  return trace;
}

TEST(PacedSearch, ShowsExactlyWhatTheUnpacedSearchShows) {
  const Trace unpaced = PacedTrace({});
  EXPECT_TRUE(unpaced.waits.empty());
  ASSERT_EQ(unpaced.pausedAt.size(), 7u);  // 7,729 appends

  for (const std::uint64_t pace : {1'000'000u, 200'000u}) {
    SCOPED_TRACE(pace);
    const Trace paced = PacedTrace({.pace = pace});
    EXPECT_GT(paced.waits.size(), 1000u);
    EXPECT_EQ(paced.appends, unpaced.appends);
    EXPECT_EQ(paced.texts, unpaced.texts);
    EXPECT_EQ(paced.pausedAt, unpaced.pausedAt);
  }
}

// The pace holds exactly: 8^8 placements at a million a second are 16.777 s of running
// (the pauses not counted), at two million 8.389 s, to a fraction of a percent, each
// progress text at its own share of it. The search's start counts (without its report
// the first 2% ran unpaced, 0.26 s short), no report runs a step ahead (0.26 s long),
// and the machine's governor hears of every wait for the pace (without them, 17.6 s)
// and every pause (without them the search races after one, to catch up its second).
// A key in CurrentKey that is no Escape (Return after a resume, a cursor key) changes
// nothing.
TEST(PacedSearch, KeepsThePaceToAFractionOfAPercent) {
  const Trace unpaced = PacedTrace({});
  // Unpaced, the headless search runs a tick per 2,048 placements: 1.76 s.
  EXPECT_NEAR(unpaced.RunSeconds(), 1.758, 0.01);
  struct Case {
    const char* name;
    Pacing run;
  };
  const Case cases[] = {
      {"a million a second", {.pace = 1'000'000}},
      {"two million", {.pace = 2'000'000}},
      {"Return in CurrentKey throughout", {.pace = 1'000'000, .escapeEvery = 0,
                                           .keyAtStart = KeyReturn}},
      {"a cursor key in CurrentKey", {.pace = 1'000'000, .escapeEvery = 0, .keyAtStart = KeyDown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Trace paced = PacedTrace(c.run);
    const double step = static_cast<double>(kPlacementsPerStep) / static_cast<double>(c.run.pace);
    const double whole = 64 * step;
    const double tickEarly = Seconds(pc::PaceGovernor::kMinWaitNs) +
                             static_cast<double>(kPlacementsPerTick) / static_cast<double>(c.run.pace);
    EXPECT_NEAR(paced.RunSeconds(), whole, whole * 0.002);
    // Progress text v comes once v steps are due. The first comes early: before the first
    // report the governor can only guess the machine's speed, and it makes up for it at
    // the first report.
    int searching = 0;
    for (std::size_t i = 0; i < paced.texts.size(); ++i) {
      if (paced.texts[i] != Bytes(SearchingText(ProgressPercent(searching + 1)))) continue;
      ++searching;
      if (searching == 1) {
        EXPECT_LT(Seconds(paced.textNs[i]), step);
      } else {
        // Early by at most the shortest wait and a tick's work.
        EXPECT_NEAR(Seconds(paced.textNs[i]), searching * step, tickEarly) << paced.texts[i];
      }
    }
    EXPECT_EQ(searching, 63);
    // The waits fill the time the search did not need.
    std::int64_t waited = 0;
    for (const pc::PaceWait& w : paced.waits) {
      EXPECT_GT(w.untilNs, w.fromNs);
      waited += w.untilNs - w.fromNs;
    }
    EXPECT_NEAR(Seconds(waited), paced.RunSeconds() - unpaced.RunSeconds(), 0.01);
  }
}

// What the machine has been told when a progress text comes: exactly the placements done
// at the text before it (v × 8^6 at step v), from 0 at the start; a pause text tells
// nothing new, and the end of the search ends the work.
TEST(PacedSearch, ReportsExactlyThePlacementsDoneAtEachProgressText) {
  pc::HeadlessHost host;
  Recorder recorder;
  PacedOutput output(&recorder);
  std::uint64_t doneAtLastText = 0;
  int texts = 0;
  int appends = 0;
  recorder.onAppend = [&] {
    if (++appends % 500 == 0) CurrentKey = KeyEscape;
  };
  recorder.onSetText = [&] {
    ++texts;
    const pc::WorkState told = pc::CurrentWork();
    EXPECT_TRUE(told.active) << "text " << texts;
    EXPECT_EQ(told.done, doneAtLastText) << "text " << texts;
    // What this text is to report: the placements done now; a pause's, nothing new.
    const bool pause = recorder.texts.back() == Bytes(PausedText(ProgressPercent(Progress)));
    if (Progress != kSearchComplete && !pause) doneAtLastText = Advanced();
  };
  ResetSearch();
  SetSearchOutput(&output);
  CurrentKey = 0;
  output.Begin();
  EXPECT_EQ(pc::CurrentWork().active, true);
  EXPECT_EQ(pc::CurrentWork().done, 0u);
  int pauses = 0;
  for (RunSearch(); Progress != kSearchComplete; RunSearch()) {
    ++pauses;
    CurrentKey = 0;
  }
  SetSearchOutput(nullptr);
  EXPECT_EQ(pauses, 15);
  EXPECT_EQ(texts, 63 + 15 + 1);
  EXPECT_EQ(doneAtLastText, 63 * kPlacementsPerStep);
  EXPECT_FALSE(pc::CurrentWork().active);
}

// An Escape taken right after the start pauses the search within a second of the
// machine's time at every pace the command line accepts, down to one placement a second
// (where the first pause test, 342,391 placements on, would otherwise be days away).
// Taken at 50 ms it comes while the governor still guesses the machine's speed, and the
// pause is at the first permutation as always; at 500 ms, in the long wait after the
// first report has shown how far ahead the search is (which the headless machine, ticking
// where the search calls out, finds a step further on).
TEST(PacedSearch, AnEscapeRightAfterTheStartPausesWithinASecondAtEveryPace) {
  for (const std::uint64_t pace : {1u, 1'000u, 10'000u, 200'000u, 1'000'000u}) {
    for (const std::int64_t escapeNs : {50'000'000, 500'000'000}) {
      SCOPED_TRACE(testing::Message() << pace << " a second, Escape at " << Seconds(escapeNs));
      const Trace trace = PacedTrace({.pace = pace,
                                      .escapeEvery = 0,
                                      .escapeAtNs = escapeNs,
                                      .giveUpAtNs = escapeNs + 5 * kHaltNs,
                                      .stopAtFirstPause = true});
      ASSERT_TRUE(trace.escapeNs) << "no tick took the Escape";
      ASSERT_EQ(trace.pausedAt.size(), 1u) << "no pause by " << Seconds(trace.elapsedNs) << " s";
      EXPECT_LT(Seconds(trace.textNs.back() - *trace.escapeNs), 1.0);
      if (escapeNs == 50'000'000) {
        EXPECT_EQ(trace.pausedAt[0], kFirstPermutation);
        EXPECT_EQ(trace.texts.back(), Bytes(PausedText(2)));
      }
    }
  }
}

// Faster paces take proportionally less time; one far beyond what this machine's search
// can do holds it back only at the start, for under a tenth of a second.
TEST(PacedSearch, TakesTheTimeThePaceGives) {
  struct Case {
    std::uint64_t pace;
    double seconds;
  };
  for (const Case c : {Case{4'000'000, 4.194}, Case{8'000'000, 2.097}}) {
    const Trace trace = PacedTrace({.pace = c.pace});
    EXPECT_NEAR(trace.RunSeconds(), c.seconds, c.seconds * 0.002) << c.pace;
  }
  // Held only by the governor's guess before the first report has measured the machine.
  const Trace far = PacedTrace({.pace = 1'000'000'000'000});
  ASSERT_FALSE(far.textNs.empty());
  for (const pc::PaceWait& w : far.waits) EXPECT_LE(w.untilNs, far.textNs[0]);
  EXPECT_LT(far.RunSeconds(), PacedTrace({}).RunSeconds() + 0.1);
}

}  // namespace
