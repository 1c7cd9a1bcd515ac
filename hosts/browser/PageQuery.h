#pragma once
// The page's query as a command line, read on two threads: the processor's main starts
// the program with it, and the page's thread asks it which keys it sends. The parser
// scans with the C library's getopt, whose scan state is one for the whole module, so
// the two reads take turns; at once, one could end with the other's options (a page
// asked for `?speed=max` searched at the default pace).

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace pc::browser {

/// cli::ParseCommandLine, one caller at a time.
cli::ParseResult ParseQuery(const std::vector<std::string>& arguments);

}  // namespace pc::browser
