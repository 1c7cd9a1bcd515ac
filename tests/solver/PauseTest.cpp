#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "solver/Search.h"
#include "tests/solver/Recorder.h"

namespace {

using solver_test::Recorder;

const std::string kPauseSuffix =
    "% Prozent berechnet...(Program mit [ESC] beenden/[RETURN] fortsetzen)";
const std::string kSearchSuffix = "% Prozent berechnet...(mit [ESC] abbrechen)";

// The report pieces of one uninterrupted search, for comparison.
std::vector<std::string> UninterruptedReport() {
  Recorder recorder;
  ResetSearch();
  SetSearchOutput(&recorder);
  CurrentKey = 0;
  RunSearch();
  SetSearchOutput(nullptr);
  EXPECT_EQ(Progress, -1);
  return recorder.appends;
}

// The main loop's part: after each return from RunSearch the key is cleared, and the
// search is resumed until it is complete. Returns the number of pauses.
int ResumeUntilComplete(int limit = 100000) {
  int pauses = 0;
  for (;;) {
    RunSearch();
    CurrentKey = 0;
    if (Progress == -1) return pauses;
    if (++pauses > limit) {
      ADD_FAILURE() << "the search does not come to an end";
      return pauses;
    }
  }
}

// How the percentage of a text starting with digits reads.
int PercentOf(const std::string& text) {
  return std::stoi(text);
}

class PausedSearch : public testing::Test {
 protected:
  void SetUp() override {
    expected = UninterruptedReport();
    ResetSearch();
    SetSearchOutput(&recorder);
  }
  void TearDown() override { SetSearchOutput(nullptr); }

  // Every pause text shows the percentage last shown while searching, never 0. A resume
  // keeps the pause text until the step next changes: the searching texts alone are the
  // 63 steps in order, each shown once however often the search was paused.
  void ExpectPauseTextsFollowTheProgress() const {
    int lastPercent = -1;
    int pauseTexts = 0;
    std::vector<std::string> searching;
    for (const std::string& text : recorder.texts) {
      if (text.ends_with(kSearchSuffix)) {
        lastPercent = PercentOf(text);
        searching.push_back(text);
      } else if (text.ends_with(kPauseSuffix)) {
        ++pauseTexts;
        EXPECT_EQ(PercentOf(text), lastPercent) << text;
        EXPECT_NE(PercentOf(text), 0);
      }
    }
    EXPECT_EQ(pauseTexts, pauses);
    if (Progress != -1) return;
    std::vector<std::string> steps;
    for (int v = 1; v <= 63; ++v)
      steps.push_back(std::to_string(ProgressPercent(v)) + kSearchSuffix);
    EXPECT_EQ(searching, steps);
  }

  std::vector<std::string> expected;
  Recorder recorder;
  int pauses = 0;
};

TEST_F(PausedSearch, EscapeRightAfterTheStartPausesAtTheFirstPermutation) {
  CurrentKey = KeyEscape;
  RunSearch();
  EXPECT_EQ(CurrentPlacement, (Placement{7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(Progress, 1);
  EXPECT_EQ(SolutionCount, 0);
  EXPECT_TRUE(recorder.appends.empty());
  EXPECT_THAT(recorder.texts, testing::ElementsAre("2" + kSearchSuffix, "2" + kPauseSuffix));

  // Resuming goes on with the next placement: nothing is lost or repeated.
  CurrentKey = 0;
  pauses = 1 + ResumeUntilComplete();
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(recorder.appends, expected);
  EXPECT_EQ(recorder.texts.back(), "100% Prozent berechnet...(Programm mit [ESC] beenden !)");
  ExpectPauseTextsFollowTheProgress();
}

// Every pause point is a permutation, and the pauses visit all of them in the odometer's
// order (row 7 the slowest digit): the column test lets none through that it should not
// and misses none, also when each call starts from a paused state.
std::vector<Placement> PermutationsInOdometerOrder() {
  std::vector<Placement> all;
  Placement p = {0, 1, 2, 3, 4, 5, 6, 7};
  do {
    all.push_back(p);
  } while (std::next_permutation(p.begin(), p.end()));
  std::sort(all.begin(), all.end(), [](const Placement& a, const Placement& b) {
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  });
  return all;
}

TEST_F(PausedSearch, PausingAtEveryPermutationGivesTheSameReport) {
  int calls = 0;
  std::vector<Placement> pausedAt;
  while (Progress != -1 && calls <= 40321) {
    CurrentKey = KeyEscape;  // already waiting when the search is resumed
    RunSearch();
    if (Progress != -1) pausedAt.push_back(CurrentPlacement);
    ++calls;
  }
  pauses = calls - 1;
  EXPECT_EQ(pauses, 40320);
  EXPECT_TRUE(pausedAt == PermutationsInOdometerOrder());
  EXPECT_EQ(recorder.appends, expected);
  ExpectPauseTextsFollowTheProgress();
}

// The search goes on from whatever state it finds, also one no pause leaves behind (two
// queens in a column): the first pause is the next permutation in the odometer's order.
TEST_F(PausedSearch, GoesOnFromAnyStateToTheNextPermutation) {
  const std::vector<Placement> permutations = PermutationsInOdometerOrder();
  const auto before = [](const Placement& a, const Placement& b) {
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  };
  const Placement starts[] = {
      {0, 0, 1, 1, 2, 2, 3, 3}, {7, 7, 7, 7, 7, 7, 7, 6}, {3, 1, 6, 2, 5, 7, 4, 4},
      {1, 0, 2, 3, 4, 5, 6, 7}, {5, 5, 5, 0, 1, 2, 3, 4}, {2, 2, 2, 2, 2, 2, 2, 2},
  };
  for (const Placement& start : starts) {
    SCOPED_TRACE(testing::PrintToString(start));
    ResetSearch();
    CurrentPlacement = start;
    ColumnCount.fill(0);
    for (const std::uint8_t c : start) ++ColumnCount[c];
    Progress = static_cast<std::int16_t>(8 * start[7] + start[6]);
    CurrentKey = KeyEscape;
    RunSearch();
    const auto next = std::upper_bound(permutations.begin(), permutations.end(), start, before);
    ASSERT_NE(next, permutations.end());
    EXPECT_EQ(CurrentPlacement, *next);
  }
}

TEST_F(PausedSearch, OtherKeysDuringTheSearchDoNothing) {
  const KeyCode keys[] = {KeyReturn, KeyBackspace, KeyUp, KeyEnd, 'A', 0, ControlKeyBase + 1};
  std::size_t next = 0;
  const auto press = [&] { CurrentKey = keys[next++ % std::size(keys)]; };
  recorder.onAppend = press;
  recorder.onSetText = press;
  RunSearch();
  EXPECT_EQ(Progress, -1);
  EXPECT_EQ(recorder.appends, expected);
  ExpectPauseTextsFollowTheProgress();
}

// An Escape taken while a solution's report is being appended pauses at that very
// solution, once its report is complete, not at some later permutation.
TEST_F(PausedSearch, EscapeDuringASolutionsReportPausesRightAfterIt) {
  // Where each solution stands, from a search without pauses.
  std::vector<Placement> solutions;
  std::vector<std::size_t> appendsAfter;  // report pieces up to and with each solution's
  {
    Recorder plain;
    ResetSearch();
    SetSearchOutput(&plain);
    plain.onAppend = [&] {
      if (static_cast<std::size_t>(SolutionCount) > solutions.size()) {
        solutions.push_back(CurrentPlacement);
        appendsAfter.push_back(0);
      }
      if (!solutions.empty() && Progress != -1) appendsAfter.back() = plain.appends.size();
    };
    RunSearch();
    SetSearchOutput(nullptr);
  }
  ASSERT_EQ(solutions.size(), 92u);

  for (const int k : {1, 46, 92}) {
    SCOPED_TRACE(::testing::Message() << "solution " << k);
    Recorder paused;
    ResetSearch();
    SetSearchOutput(&paused);
    CurrentKey = 0;
    int pieces = 0;
    paused.onAppend = [&] {
      // The second piece of the report: the key comes in the middle of it.
      if (SolutionCount == k && ++pieces == 2) CurrentKey = KeyEscape;
    };
    RunSearch();
    SetSearchOutput(nullptr);
    EXPECT_NE(Progress, -1);
    EXPECT_EQ(SolutionCount, k);
    EXPECT_EQ(CurrentPlacement, solutions[static_cast<std::size_t>(k - 1)]);
    EXPECT_EQ(paused.appends.size(), appendsAfter[static_cast<std::size_t>(k - 1)]);
    EXPECT_TRUE(paused.texts.back().ends_with(kPauseSuffix)) << paused.texts.back();
  }
}

// The completion text comes last, after the summary is in the report.
TEST_F(PausedSearch, TheCompletionTextFollowsTheSummary) {
  std::size_t appendsAtCompletion = 0;
  recorder.onSetText = [&] {
    if (Progress == -1) appendsAtCompletion = recorder.appends.size();
  };
  RunSearch();
  ASSERT_EQ(Progress, -1);
  EXPECT_EQ(appendsAtCompletion, recorder.appends.size());
  EXPECT_EQ(recorder.appends, expected);
  EXPECT_EQ(recorder.texts.back(), "100% Prozent berechnet...(Programm mit [ESC] beenden !)");
}

// Escape arrives at random moments, as a key taken by a GUI pass between two pieces
// of the report or two progress texts would.
class RandomPauses : public PausedSearch, public testing::WithParamInterface<unsigned> {};

TEST_P(RandomPauses, GiveTheSameReportAsAnUninterruptedSearch) {
  std::mt19937 random(GetParam());
  std::bernoulli_distribution escape(0.02);
  const auto maybePress = [&] {
    if (escape(random)) CurrentKey = KeyEscape;
  };
  recorder.onAppend = maybePress;
  recorder.onSetText = maybePress;
  pauses = ResumeUntilComplete();
  EXPECT_GT(pauses, 10);
  EXPECT_EQ(recorder.appends, expected);
  EXPECT_EQ(SolutionCount, 92);
  EXPECT_EQ(FundamentalCount, 12);
  ExpectPauseTextsFollowTheProgress();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPauses, testing::Values(1u, 2u, 3u, 20240u, 77777u));

}  // namespace
