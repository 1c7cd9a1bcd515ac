#pragma once
// The report text and the progress line's texts, in code page 437. A solution's report
// is 84 pieces (heading, ruler, top border, ten pieces per row, bottom border), each
// one AppendText; every line ends with a carriage return alone. The summary line that
// closes the report has none.

#include <cstdint>

#include "platform/CountedString.h"
#include "solver/Placement.h"
#include "solver/SearchOutput.h"

/// The report of solution number `solution`: its heading, naming fundamental solution
/// `fundamental` when `isFundamental`, else carrying `symmetryText`; then its diagram.
void AppendSolutionReport(SearchOutput& output, const Placement& placement, std::uint16_t solution,
                          bool isFundamental, std::uint16_t fundamental,
                          const ShortString& symmetryText);
/// The summary line at the end of the search.
void AppendSummary(SearchOutput& output, std::uint16_t solutions, std::uint16_t fundamentals);

/// The progress line while the search runs, at `percent`.
ShortString SearchingText(int percent);
/// The progress line while the search is paused at `percent`.
ShortString PausedText(int percent);
/// The progress line once the search is complete.
ShortString CompletedText();
/// The progress line from its construction until the search first shows progress.
ShortString StartText();
