#pragma once
// Symmetry classification: each solution is compared with every fundamental solution
// stored so far under the seven non-trivial symmetries of the square. A solution that
// is the image of none is stored as a new fundamental solution; for any other one the
// SymmetryText names every (symmetry, fundamental solution) pair that maps onto it.

#include <cstdint>

#include "platform/CountedString.h"
#include "solver/Placement.h"

/// A stored fundamental solution. Nodes come from the heap and are never removed.
struct FundamentalNode {
  Placement placement;
  FundamentalNode* next;
};

/// The most recently stored fundamental solution first; fundamental solution k is the
/// node at position FundamentalListCount - k + 1 from the head.
extern FundamentalNode* FundamentalList;
extern std::uint16_t FundamentalListCount;

/// Entries "label, number, *" of the last classification, cut at 255 characters.
extern ShortString SymmetryText;

/// True when the two agree in all eight elements.
bool SamePlacement(const Placement& a, const Placement& b);

// The three transforms read all of `source` before writing, so source and destination
// may be the same placement.

/// Mirror in the horizontal centre line: destination[7 - r] = source[r].
void FlipRows(const Placement& source, Placement& destination);
/// Mirror in the vertical centre line: destination[r] = 7 - source[r].
void FlipColumns(const Placement& source, Placement& destination);
/// Quarter turn clockwise: destination[source[r]] = 7 - r. A column above 7 in the
/// source writes nothing; elements nobody writes keep their value.
void RotateQuarter(const Placement& source, Placement& destination);

/// Classifies CurrentPlacement. True when it was stored as a new fundamental solution
/// (SymmetryText empty), false when it is an image of a stored one. Running out of
/// memory for the node ends the program with a run-time error.
bool ClassifySolution();

/// Gives every stored node back and empties the list and SymmetryText.
void ForgetFundamentals();
