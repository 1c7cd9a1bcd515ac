#pragma once
// The search: an odometer over all 8^8 placements with one queen per row. Column
// counters, and the count of queens beyond one per column kept beside them, make the
// column test a single comparison; only the 40,320 permutations get the diagonal test,
// the classification and, for the 92 solutions, their report.
// Escape in CurrentKey pauses the search at the next permutation; RunSearch then
// returns with the state intact, and the next call goes on with the next placement.

#include <array>
#include <cstdint>

#include "solver/Placement.h"
#include "solver/SearchOutput.h"

// Program-wide state of the search, zero at load.
extern Placement CurrentPlacement;               ///< the odometer; element r = column of row r
extern std::array<std::uint8_t, 8> ColumnCount;  ///< queens per column; sums to 8
extern std::uint16_t SolutionCount;
extern std::uint16_t FundamentalCount;
/// The progress step last shown, 0 to 63; -1 once the search is complete.
extern std::int16_t Progress;

inline constexpr std::int16_t kSearchComplete = -1;

/// Placements the odometer has advanced over when progress step v is first shown: the
/// step changes only on a carry into digit 6, with digits 0 to 5 all 0 again.
inline constexpr std::uint64_t kPlacementsPerStep = 8 * 8 * 8 * 8 * 8 * 8;
/// All of them: the search is complete after this many.
inline constexpr std::uint64_t kPlacements = 64 * kPlacementsPerStep;

/// Where the report and the progress texts go; set once before the first RunSearch.
/// Null (the start) sends them nowhere.
void SetSearchOutput(SearchOutput* output);

/// The start state: every queen in column 0, ColumnCount (8, 0, ..., 0), the counters
/// and Progress 0. Also gives back the stored fundamental solutions and empties the
/// symmetry text, so that a search can start over (at load both are empty anyway).
void ResetSearch();

/// Escape waits in CurrentKey: the search pauses at its next permutation.
bool PauseRequested();

/// Goes on from the present state until the search is complete or Escape pauses it.
/// Once the search is complete (Progress -1) it does nothing: a second pass would
/// number every solution again and classify each against itself.
void RunSearch();

/// True when `row`, taken as an unsigned byte, is at most 7 and the queen of that row
/// stands in `column`.
bool QueenAt(int row, int column);

/// The percentage shown for progress step v (0 to 63): v * 100 / 64 to the nearest,
/// halves up, except 62 at v = 40. Outside 0 to 63 (the end-of-search marker among
/// them) it is 100.
int ProgressPercent(int v);

/// The diagonal test of CurrentPlacement: no falling diagonal (row − column = d) and no
/// rising one (row + column = d + 7) holds more than one queen, for d = −7 ... 14.
bool PassesDiagonalTest();
