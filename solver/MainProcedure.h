#pragma once
// The program's foreground after start-up: builds the solutions window and the progress
// line in the shell's base layer, runs the search, and then waits for Escape (end) or,
// while the search is paused, Return (resume).

#include "views/View.h"
#include "widgets/StatusLine.h"
#include "widgets/Window.h"

extern View* SolverArea;  ///< rows 1 to 24; holds the window
extern Window* SolutionsWindow;
extern StatusLine* ProgressLine;

/// Steps 1 to 7: the views, the focus, the search's start state, the pass period, and
/// the GUI enabled. Split from MainProcedure so that tests can stop here.
void BuildSolverViews();

/// BuildSolverViews, the search, the main loop; ends the program with exit code 0.
[[noreturn]] void MainProcedure();
