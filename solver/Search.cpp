#include "solver/Search.h"

#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "solver/Classification.h"
#include "solver/Report.h"

Placement CurrentPlacement{};
std::array<std::uint8_t, 8> ColumnCount{};
std::uint16_t SolutionCount = 0;
std::uint16_t FundamentalCount = 0;
std::int16_t Progress = 0;

namespace {

// Swallows everything until the main procedure sets the real output.
class NoOutput final : public SearchOutput {
 public:
  void AppendText(const ShortString&) override {}
  void SetText(const ShortString&) override {}
};

NoOutput noOutput;
SearchOutput* output = &noOutput;

// v * 100 / 64 to the nearest, halves up, but 62 at v = 40: the divisor 0.64 as the
// machine held it lies a hair above 0.64, which pulls 62.5 below the half.
constexpr std::uint8_t kPercent[64] = {
    0,  2,  3,  5,  6,  8,  9,  11, 13, 14, 16, 17, 19, 20, 22, 23, 25, 27, 28, 30, 31, 33,
    34, 36, 38, 39, 41, 42, 44, 45, 47, 48, 50, 52, 53, 55, 56, 58, 59, 61, 62, 64, 66, 67,
    69, 70, 72, 73, 75, 77, 78, 80, 81, 83, 84, 86, 88, 89, 91, 92, 94, 95, 97, 98};

// A solution: count it, classify it and append its report.
void ReportSolution() {
  ++SolutionCount;
  const bool isFundamental = ClassifySolution();
  if (isFundamental) ++FundamentalCount;
  AppendSolutionReport(*output, CurrentPlacement, SolutionCount, isFundamental, FundamentalCount,
                       SymmetryText);
}

void Complete() {
  Progress = kSearchComplete;
  AppendSummary(*output, SolutionCount, FundamentalCount);
  output->SetText(CompletedText());
}

}  // namespace

bool PauseRequested() {
  return CurrentKey.load(std::memory_order_relaxed) == KeyEscape;
}

void SetSearchOutput(SearchOutput* newOutput) {
  output = newOutput != nullptr ? newOutput : &noOutput;
}

void ResetSearch() {
  CurrentPlacement.fill(0);
  ColumnCount.fill(0);
  ColumnCount[0] = 8;
  SolutionCount = 0;
  FundamentalCount = 0;
  Progress = 0;
  ForgetFundamentals();
}

bool QueenAt(int row, int column) {
  const auto r = static_cast<std::uint8_t>(row);
  return r <= 7 && CurrentPlacement[r] == column;
}

int ProgressPercent(int v) {
  return v >= 0 && v < 64 ? kPercent[v] : 100;
}

bool PassesDiagonalTest() {
  // d runs over 22 values as a signed byte: -7 ... 7 are the 15 diagonals of each
  // direction, 8 ... 14 find no squares. QueenAt turns the negative rows into rows
  // above 7, which hold no queen.
  for (std::int8_t d = -7; d <= 14; ++d) {
    int falling = 0;  // row - column = d
    int rising = 0;   // row + column = d + 7
    for (int j = 0; j < 8; ++j) {
      falling += QueenAt(d + j, j);
      rising += QueenAt(d + 7 - j, j);
    }
    if (falling > 1 || rising > 1) return false;
  }
  return true;
}

void RunSearch() {
  if (Progress == kSearchComplete) return;
  // The odometer runs on local copies so that the compiler keeps them in registers;
  // the globals are brought up to date before anything outside can look at them.
  Placement q = CurrentPlacement;
  std::array<std::uint8_t, 8> count = ColumnCount;
  std::int16_t shown = Progress;
  // Queens beyond the first in their column, over all columns: 0 exactly when every
  // column holds one queen. Kept as the odometer moves, it makes the column test one
  // comparison instead of eight.
  unsigned surplus = 0;
  for (const std::uint8_t n : count) surplus += n > 1 ? n - 1u : 0u;
  // Digit 0 moves on every placement: kept apart from the array, it stays in a register.
  std::uint8_t q0 = q[0];
  const auto writeBack = [&] {
    q[0] = q0;
    CurrentPlacement = q;
    ColumnCount = count;
  };

  for (;;) {
    // Advance: digit 0 (row 0) turns fastest; a carry out of digit 7 ends the search.
    // Without branches for the counts: whether a queen shares its column follows no
    // pattern.
    unsigned i = 0;
    surplus -= --count[q0] != 0;  // it was not alone in its column
    if (q0 < 7) {
      ++q0;
      surplus += count[q0]++ != 0;
    } else {
      q0 = 0;
      surplus += count[0]++ != 0;
      for (i = 1;; ++i) {
        if (i == 8) {
          writeBack();
          Complete();
          return;
        }
        const std::uint8_t c = q[i];
        surplus -= --count[c] != 0;
        if (c < 7) {
          q[i] = static_cast<std::uint8_t>(c + 1);
          surplus += count[c + 1]++ != 0;
          break;
        }
        q[i] = 0;
        surplus += count[0]++ != 0;
      }
    }

    const bool permutation = surplus == 0;

    // Progress is shown for every placement, permutation or not, whenever v changes.
    // v is made of digits 6 and 7, so only an advance that carried that far can change it.
    const auto v = static_cast<std::int16_t>(8 * q[7] + q[6]);
    if (i >= 6 && v != shown) {
      shown = v;
      Progress = v;
      writeBack();
      output->SetText(SearchingText(ProgressPercent(v)));
    }
    if (!permutation) continue;

    writeBack();
    if (PassesDiagonalTest()) ReportSolution();
    // Pause test, at every permutation; the state stays as it is, so the next call
    // goes on with the next placement.
    if (PauseRequested()) {
      output->SetText(PausedText(ProgressPercent(Progress)));
      return;
    }
  }
}
