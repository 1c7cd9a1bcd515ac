#pragma once
// The program's text modes, which run without the virtual PC: `damen --report`, and the
// help and version texts. They write to standard output and to nothing else; no host
// starts and the terminal is left alone.

#include <string_view>

#include "solver/TextReport.h"

/// Writes `text` whole to standard output; 0 when it is all written. A reader that has
/// gone (a closed pipe) ends the process at once and quietly, as it ends any filter;
/// any other failure gives one line on standard error and the result 1.
int PrintText(std::string_view text);

/// Runs the whole search and writes its report to standard output; the exit code (0,
/// or 1 after a write error; exhausted memory ends the process with 203).
int WriteReport(TextEncoding encoding);
