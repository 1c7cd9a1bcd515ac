/*
 * Runs the eight-queens search against a Recorder and checks its counters, report, progress texts
 * and list of fundamental solutions; smaller tests check the percentage, the queen lookup and the
 * diagonal test alone. The search state, the key and the output pointer are globals shared by the
 * tests, so a test that searches calls ResetSearch and SetSearchOutput before RunSearch and
 * detaches the output before its recorder is destroyed. CompleteSearch does this in SetUp and
 * splits the recorded buffer into lines. Its tests read placements back from the drawn diagrams
 * and judge them by geometry written out here, not by the solver's own functions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/Keyboard.h"
#include "solver/Classification.h"
#include "solver/Report.h"
#include "solver/Search.h"
#include "tests/solver/Recorder.h"
#include "views/gui_lock/GuiLock.h"

namespace {

using solver_test::Bytes;
using solver_test::Cp437;
using solver_test::Recorder;

// The report split at its carriage returns.
std::vector<std::string> Lines(const TextBuffer& buffer) {
  // Starting with one empty line gives the text after the last carriage return an entry of its
  // own: 92 reports of 19 lines make entries 0 to 1747, and the summary, which has no carriage
  // return, is entry 1748.
  std::vector<std::string> lines(1);
  for (std::int32_t i = 0; i < buffer.length; ++i) {
    if (buffer.data[i] == 13) {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(buffer.data[i]);
    }
  }
  return lines;
}

// The placement drawn in the diagram of the solution whose report starts at `first`:
// a row line is five spaces, the label, " ║" and eight squares of three characters.
Placement DiagramPlacement(const std::vector<std::string>& lines, std::size_t first) {
  Placement placement{};
  for (std::size_t row = 0; row < 8; ++row) {
    // Heading, ruler and top border come first, then row lines alternate with separators, so row 7
    // is at first + 17.
    const std::string& line = lines[first + 3 + 2 * row];
    const std::size_t at = line.find("XX");
    EXPECT_NE(at, std::string::npos) << "line " << first + 3 + 2 * row;
    EXPECT_EQ(line.find("XX", at + 1), std::string::npos) << "two queens in one row";
    // The box character is a single byte in code page 437, so the squares start at offset 8. A
    // queen found at 17 stands in column (17 - 8) / 3 = 3.
    placement[row] = static_cast<std::uint8_t>((at - 8) / 3);
  }
  return placement;
}

// The seven symmetries by what they do to a square (row, column), in the order the
// classification tries them.
struct Symmetry {
  const char* label;
  std::array<int, 2> (*map)(int r, int c);
};
// The order counts, because the labels of several matches are joined in it. A label lacks its end:
// the number of the fundamental solution and a closing asterisk are added when it matches, so "*R"
// becomes "*R10*".
const Symmetry kSymmetries[] = {
    {"*V",
     [](int r, int c) {
       return std::array{7 - r, c};
     }},
    {"*HV",
     [](int r, int c) {
       return std::array{7 - r, 7 - c};
     }},
    {"*H",
     [](int r, int c) {
       return std::array{r, 7 - c};
     }},
    {"*R",
     [](int r, int c) {
       return std::array{c, 7 - r};
     }},
    {"*RV",
     [](int r, int c) {
       return std::array{7 - c, 7 - r};
     }},
    {"*RHV",
     [](int r, int c) {
       return std::array{7 - c, r};
     }},
    {"*RH",
     [](int r, int c) {
       return std::array{c, r};
     }},
};

Placement Image(const Placement& p, const Symmetry& s) {
  Placement image{};
  for (int r = 0; r < 8; ++r) {
    // A queen's new row is the index and its new column the value. Under "*H" solution 1, {3, 1,
    // 6, 2, 5, 7, 4, 0}, becomes {4, 6, 1, 5, 2, 0, 3, 7}, which is solution 92 and explains its
    // text "*H1*".
    const auto [row, column] = s.map(r, p[r]);
    image[row] = static_cast<std::uint8_t>(column);
  }
  return image;
}

class CompleteSearch : public testing::Test {
 protected:
  void SetUp() override {
    ResetSearch();
    SetSearchOutput(&recorder);
    // The key is a global too, so one left by an earlier test must not reach this search.
    CurrentKey = 0;
    RunSearch();
    lines = Lines(*recorder.buffer);
  }
  // The recorder is a member and dies after TearDown; the global output pointer must let go of it
  // first.
  void TearDown() override { SetSearchOutput(nullptr); }

  Recorder recorder;
  std::vector<std::string> lines;
};

TEST_F(CompleteSearch, FindsAllSolutionsInOneCallAndEndsAtTheStartState) {
  EXPECT_EQ(SolutionCount, 92);
  EXPECT_EQ(FundamentalCount, 12);
  EXPECT_EQ(FundamentalListCount, 12);
  // -1 marks a finished search, while 0 is the first step of a new one.
  EXPECT_EQ(Progress, -1);
  EXPECT_EQ(CurrentPlacement, Placement{});
  // The start placement has the queens of all eight rows in column 0, hence a count of 8 there and
  // 0 elsewhere.
  EXPECT_EQ(ColumnCount, (std::array<std::uint8_t, 8>{8, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(GuiLock.load(), 0);
  // 84 pieces for each solution and one for the summary.
  EXPECT_EQ(recorder.appends.size(), 92u * 84u + 1u);
}

TEST_F(CompleteSearch, ReportFitsThePaneBufferWithNineteenLinesPerSolution) {
  EXPECT_EQ(recorder.buffer->length, 57941);
  EXPECT_EQ(recorder.buffer->LineCount(), 1749);
  EXPECT_EQ(recorder.Report().size(), 57941u);  // nothing was dropped
  for (int n = 1; n <= 92; ++n) {
    // Heading, ruler, top border, eight rows, seven separators and bottom border make 19 lines.
    const std::size_t first = 19 * (n - 1);
    // Searching backwards from position 0 tests for a prefix. The " (" after the number keeps
    // "Nr.1" from matching "Nr.10".
    EXPECT_EQ(lines[first].rfind(Cp437("Lösung Nr.") + std::to_string(n) + " (", 0), 0u) << n;
    EXPECT_EQ(lines[first + 1], "        1  2  3  4  5  6  7  8");
    for (int row = 0; row < 8; ++row) {
      EXPECT_EQ(lines[first + 3 + 2 * row].substr(0, 8),
                "     " + std::to_string(row + 1) + " " + Cp437("║"));
    }
  }
  EXPECT_EQ(lines[1748], Cp437("Lösungen Insgesammt :92  davon Grundlösungen :12"));
}

TEST_F(CompleteSearch, DrawsEverySolutionOnceAsAPermutationWithFreeDiagonals) {
  std::vector<Placement> seen;
  for (int n = 1; n <= 92; ++n) {
    const Placement p = DiagramPlacement(lines, 19 * (n - 1));
    Placement sorted = p;
    std::sort(sorted.begin(), sorted.end());
    // Sorting to 0 to 7 proves that no column is used twice; DiagramPlacement has already checked
    // for one queen per row.
    EXPECT_EQ(sorted, (Placement{0, 1, 2, 3, 4, 5, 6, 7})) << n;
    for (int a = 0; a < 8; ++a)
      for (int b = a + 1; b < 8; ++b) EXPECT_NE(std::abs(p[a] - p[b]), b - a) << n;
    // Counted before p is added, or it would find itself.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), p), 0) << n;
    seen.push_back(p);
  }
  EXPECT_EQ(seen.front(), (Placement{3, 1, 6, 2, 5, 7, 4, 0}));
  EXPECT_EQ(seen.back(), (Placement{4, 6, 1, 5, 2, 0, 3, 7}));
  // Found in odometer order: row 7 is the slowest digit.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    // Reverse iterators put row 7 first in the comparison. A strict "less than" also rules out a
    // repeated neighbour.
    EXPECT_TRUE(std::lexicographical_compare(seen[i - 1].rbegin(), seen[i - 1].rend(),
                                             seen[i].rbegin(), seen[i].rend()));
  }
}

TEST_F(CompleteSearch, NamesTheFundamentalSolutionsAndTheImagesOfEach) {
  const std::vector<int> expectedFundamental = {1, 2, 5, 6, 7, 8, 9, 10, 11, 14, 17, 18};
  std::vector<int> fundamental;
  std::vector<Placement> stored;  // fundamental k at index k - 1
  for (int n = 1; n <= 92; ++n) {
    const std::string& heading = lines[19 * (n - 1)];
    const Placement p = DiagramPlacement(lines, 19 * (n - 1));
    // The images of earlier fundamental solutions that land on this one, newest first.
    std::string matches;
    // Newest first, as the solver's list runs; the other direction would join the labels of
    // different fundamental solutions in another order.
    for (int k = static_cast<int>(stored.size()); k >= 1; --k) {
      for (const Symmetry& s : kSymmetries) {
        if (Image(stored[k - 1], s) == p) matches += s.label + std::to_string(k) + "*";
      }
    }
    const std::string prefix = Cp437("Lösung Nr.") + std::to_string(n);
    // No match means a new fundamental solution. Storing nothing else keeps number k at index k -
    // 1, which the loop above and the list check below rely on.
    if (matches.empty()) {
      fundamental.push_back(n);
      stored.push_back(p);
      EXPECT_EQ(heading, prefix + Cp437(" (Grundlösung Nr.") + std::to_string(stored.size()) + ")");
    } else {
      EXPECT_EQ(heading, prefix + Cp437(" (keine Grundlösung") + matches + ")");
    }
  }
  EXPECT_EQ(fundamental, expectedFundamental);

  // Fundamental solution 10 looks the same after a half turn, so its images coincide in pairs and
  // a heading names two symmetries, such as "*R10**RHV10*".
  const struct {
    int solution;
    const char* symmetryText;
  } named[] = {
      {3, "*RV2*"},         {4, "*RV1*"},       {38, "*R10**RHV10*"},
      {55, "*RV10**RH10*"}, {79, "*V10**H10*"}, {92, "*H1*"},
  };
  for (const auto& c : named) {
    EXPECT_EQ(lines[19 * (c.solution - 1)], Cp437("Lösung Nr.") + std::to_string(c.solution) +
                                                Cp437(" (keine Grundlösung") + c.symmetryText +
                                                ")");
  }
  // The list runs from the newest fundamental solution to the first.
  int k = 12;
  for (const FundamentalNode* node = FundamentalList; node != nullptr; node = node->next, --k) {
    // A list that is too long stops here, before stored would be read in front of its first
    // element; one that is too short leaves k above 0 after the loop.
    ASSERT_GE(k, 1);
    EXPECT_EQ(node->placement, stored[k - 1]) << k;
  }
  EXPECT_EQ(k, 0);
}

TEST_F(CompleteSearch, WritesTheFirstSolutionCharacterForCharacter) {
  const std::string expected = Cp437(
      "Lösung Nr.1 (Grundlösung Nr.1)\r"
      "        1  2  3  4  5  6  7  8\r"
      "       ╔══╦══╦══╦══╦══╦══╦══╦══╗\r"
      "     1 ║  ║  ║  ║XX║  ║  ║  ║  ║\r"
      "       ╠══╬══╬══╬══╬══╬══╬══╬══╣\r"
      "     2 ║  ║XX║  ║  ║  ║  ║  ║  ║\r"
      "       ╠══╬══╬══╬══╬══╬══╬══╬══╣\r"
      "     3 ║  ║  ║  ║  ║  ║  ║XX║  ║\r"
      "       ╠══╬══╬══╬══╬══╬══╬══╬══╣\r"
      "     4 ║  ║  ║XX║  ║  ║  ║  ║  ║\r"
      "       ╠══╬══╬══╬══╬══╬══╬══╬══╣\r"
      "     5 ║  ║  ║  ║  ║  ║XX║  ║  ║\r"
      "       ╠══╬══╬══╬══╬══╬══╬══╬══╣\r"
      "     6 ║  ║  ║  ║  ║  ║  ║  ║XX║\r"
      "       ╠══╬══╬══╬══╬══╬══╬══╬══╣\r"
      "     7 ║  ║  ║  ║  ║XX║  ║  ║  ║\r"
      "       ╠══╬══╬══╬══╬══╬══╬══╬══╣\r"
      "     8 ║XX║  ║  ║  ║  ║  ║  ║  ║\r"
      "       ╚══╩══╩══╩══╩══╩══╩══╩══╝\r");
  EXPECT_EQ(recorder.Report().substr(0, expected.size()), expected);
  // And in the 84 pieces the window receives: heading, ruler, top border, ten per row
  // (label, eight squares, line end with the separator), bottom border.
  ASSERT_GE(recorder.appends.size(), 84u);
  EXPECT_EQ(recorder.appends[0], Cp437("Lösung Nr.1 (Grundlösung Nr.1)\r"));
  EXPECT_EQ(recorder.appends[1], "        1  2  3  4  5  6  7  8\r");
  EXPECT_EQ(recorder.appends[2], Cp437("       ╔══╦══╦══╦══╦══╦══╦══╦══╗\r"));
  EXPECT_EQ(recorder.appends[3], Cp437("     1 ║"));
  EXPECT_EQ(recorder.appends[4], Cp437("  ║"));
  // Row r starts at piece 3 + 10 * r with its label, so the square in column 3 of row 0 is piece 3
  // + 1 + 3 = 7.
  EXPECT_EQ(recorder.appends[7], Cp437("XX║"));
  EXPECT_EQ(recorder.appends[12], Cp437("\r       ╠══╬══╬══╬══╬══╬══╬══╬══╣\r"));
  // The last row has no separator below it, so its line end is a bare carriage return.
  EXPECT_EQ(recorder.appends[82], "\r");
  EXPECT_EQ(recorder.appends[83], Cp437("       ╚══╩══╩══╩══╩══╩══╩══╩══╝\r"));
  EXPECT_EQ(recorder.appends.back(), Cp437("Lösungen Insgesammt :92  davon Grundlösungen :12"));
}

TEST_F(CompleteSearch, ShowsProgressOnlyWhenTheStepChanges) {
  // The start text belongs to the progress line's construction, not to the search.
  ASSERT_EQ(recorder.texts.size(), 64u);
  EXPECT_THAT(recorder.texts, testing::Not(testing::Contains(Bytes(StartText()))));
  for (int v = 1; v <= 63; ++v) {
    // Step 0 is not shown, so step v is at index v - 1. Steps 1 to 63 and the final text make the
    // 64.
    EXPECT_EQ(recorder.texts[v - 1],
              std::to_string(ProgressPercent(v)) + "% Prozent berechnet...(mit [ESC] abbrechen)");
  }
  EXPECT_EQ(recorder.texts.front(), "2% Prozent berechnet...(mit [ESC] abbrechen)");
  EXPECT_EQ(recorder.texts[39], "62% Prozent berechnet...(mit [ESC] abbrechen)");
  EXPECT_EQ(recorder.texts[62], "98% Prozent berechnet...(mit [ESC] abbrechen)");
  EXPECT_EQ(recorder.texts.back(), "100% Prozent berechnet...(Programm mit [ESC] beenden !)");
}

TEST(Search, ShowsEachProgressStepWhenTheOdometerFirstReachesIt) {
  // Just the progress texts matter here, so the text buffer needs no room for the report.
  Recorder recorder(1);
  std::vector<int> steps;
  recorder.onSetText = [&] {
    // The final text arrives with Progress already at -1 and is no step.
    if (Progress >= 0) {
      // The two slowest digits make the step: row 7 at column 5 and row 6 at column 0 give 40.
      EXPECT_EQ(Progress, 8 * CurrentPlacement[7] + CurrentPlacement[6]);
      // The odometer has just carried into this step: rows 0 to 5 are all at column 0.
      EXPECT_TRUE(std::all_of(CurrentPlacement.begin(), CurrentPlacement.begin() + 6,
                              [](std::uint8_t c) { return c == 0; }));
      steps.push_back(Progress);
    }
  };
  ResetSearch();
  SetSearchOutput(&recorder);
  RunSearch();
  SetSearchOutput(nullptr);
  std::vector<int> expected(63);
  for (int v = 1; v <= 63; ++v) expected[v - 1] = v;
  EXPECT_EQ(steps, expected);
}

// The percentages, derived from how the machine divides: 0.64 rounded to a 40-bit
// mantissa, the quotient rounded to 40 bits, then to the nearest integer, halves up.
TEST(Search, ProgressPercentFollowsTheFortyBitDivision) {
  // 0.64 lies between 0.5 and 1, so a 40-bit mantissa has its last bit at 2^-40.
  const long double divisor = std::roundl(0.64L * 0x1p40L) / 0x1p40L;
  // The divisor comes out slightly too large, which pulls exact halves down. For v = 40 the
  // quotient misses 62.5 by about 3.2e-11, more than half the 40-bit spacing there (2.9e-11), so
  // it stays below and gives 62. For v = 8 the miss is lost in rounding, 12.5 is restored and the
  // result is 13.
  ASSERT_NEAR(static_cast<double>(divisor - 0.64L), 3.3e-13, 0.05e-13);
  for (int v = 0; v < 64; ++v) {
    long double quotient = v / divisor;
    if (quotient != 0) {
      int exponent = 0;
      const long double mantissa = std::frexp(quotient, &exponent);
      quotient = std::ldexp(std::roundl(std::ldexp(mantissa, 40)), exponent - 40);
    }
    const int expected = static_cast<int>(std::floor(quotient + 0.5L));
    EXPECT_EQ(ProgressPercent(v), expected) << "v = " << v;
  }
  EXPECT_EQ(ProgressPercent(40), 62);
  EXPECT_EQ(ProgressPercent(-1), 100);
  EXPECT_EQ(ProgressPercent(64), 100);
}

TEST(Search, QueenAtTakesTheRowAsAnUnsignedByte) {
  CurrentPlacement = {3, 1, 6, 2, 5, 7, 4, 0};
  struct Case {
    int row, column;
    bool expected;
  };
  // As a byte, -1 is 255 and -8 is 248, both off the board. Keeping just the low three bits would
  // turn -1 and 255 into row 7, where column 0 does hold a queen.
  const Case cases[] = {
      {0, 3, true},  {0, 2, false},   {7, 0, true},   {5, 7, true},   {5, 6, false},
      {8, 0, false}, {255, 0, false}, {-1, 0, false}, {-7, 3, false}, {-8, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(QueenAt(c.row, c.column), c.expected) << c.row;
}

// The diagonal test against the geometry: two queens attack each other along a
// diagonal when their rows lie as far apart as their columns.
TEST(Search, DiagonalTestAgreesWithPairwiseAttacks) {
  // Must start in ascending order: next_permutation stops after the descending one, and just from
  // here does it visit all 8! = 40320.
  Placement p = {0, 1, 2, 3, 4, 5, 6, 7};
  int permutations = 0;
  int passed = 0;
  do {
    bool free = true;
    for (int a = 0; a < 8; ++a)
      for (int b = a + 1; b < 8; ++b)
        if (std::abs(p[a] - p[b]) == b - a) free = false;
    // PassesDiagonalTest takes no argument and reads this global.
    CurrentPlacement = p;
    EXPECT_EQ(PassesDiagonalTest(), free) << testing::PrintToString(p);
    ++permutations;
    passed += free;
  } while (std::next_permutation(p.begin(), p.end()));
  EXPECT_EQ(permutations, 40320);
  EXPECT_EQ(passed, 92);
}

TEST(Search, DoesNothingOnceComplete) {
  Recorder recorder;
  ResetSearch();
  SetSearchOutput(&recorder);
  RunSearch();
  ASSERT_EQ(Progress, -1);
  const std::size_t appends = recorder.appends.size();
  const std::size_t texts = recorder.texts.size();
  // The output is still attached, so a single extra piece or text would change the counts.
  RunSearch();
  SetSearchOutput(nullptr);
  EXPECT_EQ(recorder.appends.size(), appends);
  EXPECT_EQ(recorder.texts.size(), texts);
  EXPECT_EQ(SolutionCount, 92);
  EXPECT_EQ(FundamentalListCount, 12);
}

TEST(Search, ResetGivesBackTheStartStateAfterAnEarlierSearch) {
  Recorder first;
  ResetSearch();
  SetSearchOutput(&first);
  RunSearch();
  Recorder second;
  // Attached before the reset, so anything ResetSearch sent would land in this recorder and spoil
  // the comparison with the first run.
  SetSearchOutput(&second);
  ResetSearch();
  EXPECT_EQ(CurrentPlacement, Placement{});
  EXPECT_EQ(ColumnCount, (std::array<std::uint8_t, 8>{8, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(SolutionCount, 0);
  EXPECT_EQ(FundamentalCount, 0);
  EXPECT_EQ(Progress, 0);
  EXPECT_EQ(FundamentalList, nullptr);
  EXPECT_EQ(FundamentalListCount, 0);
  RunSearch();
  SetSearchOutput(nullptr);
  EXPECT_EQ(second.appends, first.appends);
  EXPECT_EQ(second.texts, first.texts);
}

}  // namespace
