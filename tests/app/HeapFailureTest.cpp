// A failed allocation before the GUI's heap hook is in place stops the program through
// the run-time library, and the shutdown hooks installed so far still run. After it, the
// views the program cannot run without stop it the same way.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "app/Shell.h"
#include "hosts/headless/HeadlessHost.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "solver/MainProcedure.h"
#include "views/Gui.h"
#include "widgets/TextPane.h"

namespace {

struct Observed {
  bool ended = false;
  std::uint8_t code = 0;
  bool hasMessage = false;
  bool keyboardBack = false;
  bool timerBack = false;
  bool chainEmpty = false;
  std::uint8_t mode = 0;
  std::size_t used = 0;     // heap taken by a start that succeeded
  bool viewsBuilt = false;  // the solver's area, window, pane, its buffer, progress line
  bool drawnWhileBuilding = false;
};

// Where an allocation of the solver's views fails, the ticks of two passes arrive, as
// they may at any moment of the build: no pass may draw before the build is done.
pc::HeadlessHost* buildingHost = nullptr;
bool drawnWhileBuilding = false;

pc::HeapFailure TicksAtTheFailure(std::size_t) {
  const int before = buildingHost->DisplayChanges();
  buildingHost->Tick(2 * 102);
  if (buildingHost->DisplayChanges() != before) drawnWhileBuilding = true;
  return pc::HeapFailure::ReturnNull;  // as the GUI's own hook
}

// Starts the program with `limit` bytes of heap, in video mode 7 so that the screen's
// hook can be seen restoring it; or, with `solverViews`, starts it with all the heap it
// wants and gives the solver's views only `limit` bytes. The program's modules keep
// their state in globals, as on the PC, so every start runs in a fresh child process.
Observed StartWithHeap(std::size_t limit, bool solverViews = false) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Observed o;
    {
      pc::HeadlessHost host;
      const pc::InterruptHandler biosKeyboard = pc::GetVector(pc::kKeyboardVector);
      const pc::InterruptHandler biosTimer = pc::GetVector(pc::kTimerVector);
      pc::BiosSetVideoMode(7);
      std::size_t before = pc::HeapInUse();
      if (!solverViews) pc::SetHeapLimit(limit);
      try {
        StartProgram();
        if (solverViews) {
          before = pc::HeapInUse();
          buildingHost = &host;
          pc::SetHeapErrorHook(TicksAtTheFailure);
          pc::SetHeapLimit(limit);
          BuildSolverViews();
          o.viewsBuilt = SolverArea != nullptr && SolutionsWindow != nullptr &&
                         SolutionsWindow->pane != nullptr &&
                         SolutionsWindow->pane->buffer != nullptr && ProgressLine != nullptr;
        }
        o.used = pc::HeapInUse() - before;
      } catch (const pc::ProgramEnded& end) {
        o.ended = true;
        o.code = end.code;
        o.hasMessage = !end.message.empty();
      }
      o.keyboardBack = pc::GetVector(pc::kKeyboardVector) == biosKeyboard;
      o.timerBack = pc::GetVector(pc::kTimerVector) == biosTimer;
      o.chainEmpty = pc::GetExitProcedure() == nullptr;
      o.mode = pc::BiosGetVideoMode();
      o.drawnWhileBuilding = drawnWhileBuilding;
    }
    (void)!write(fds[1], &o, sizeof o);
    _exit(0);
  }
  close(fds[1]);
  Observed o;
  const bool complete = read(fds[0], &o, sizeof o) == static_cast<ssize_t>(sizeof o);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(complete && WIFEXITED(status)) << "crashed with limit " << limit;
  return o;
}

TEST(HeapFailure, BeforeInstallGuiStopsTheProgramAndRunsTheHooks) {
  const Observed full = StartWithHeap(1 << 24);
  ASSERT_FALSE(full.ended);
  ASSERT_GT(full.used, 0u);
  // Every limit short of what start-up needs fails somewhere inside it: keyboard table,
  // style, desktop, layers, screen buffers; the largest of them just short of the total.
  int failures = 0;
  std::vector<std::size_t> limits;
  for (std::size_t limit = 0; limit < full.used; limit += 1 + full.used / 40)
    limits.push_back(limit);
  limits.push_back(full.used - 1);
  for (std::size_t limit : limits) {
    const Observed o = StartWithHeap(limit);
    ASSERT_TRUE(o.ended) << "limit " << limit;
    EXPECT_EQ(o.code, pc::kHeapOverflowCode) << "limit " << limit;
    EXPECT_TRUE(o.hasMessage) << "limit " << limit;
    EXPECT_TRUE(o.keyboardBack) << "limit " << limit;
    EXPECT_TRUE(o.timerBack) << "limit " << limit;
    EXPECT_TRUE(o.chainEmpty) << "limit " << limit;
    EXPECT_EQ(o.mode, 7) << "limit " << limit;
    ++failures;
  }
  EXPECT_GT(failures, 10);
  // Exactly enough is enough.
  EXPECT_FALSE(StartWithHeap(full.used).ended);
}

// Once the GUI is in, the heap yields null; the solver's views that the main procedure
// goes on to use (and the buffer of the report) end the program with the same error and
// a restored machine instead. Wherever the build stops, no pass has drawn any of it yet.
TEST(HeapFailure, AfterInstallGuiTheSolverViewsThatAreMissingStopTheProgram) {
  const Observed full = StartWithHeap(std::size_t{1} << 24, true);
  ASSERT_FALSE(full.ended);
  ASSERT_TRUE(full.viewsBuilt);
  // Densely where the small objects are (the buffer's text block lies in between).
  std::vector<std::size_t> limits;
  for (std::size_t limit = 0; limit < 2048 && limit < full.used; limit += 8)
    limits.push_back(limit);
  for (std::size_t limit = 2048; limit < full.used; limit += 1 + full.used / 20)
    limits.push_back(limit);
  for (std::size_t back = 1; back < 512 && back < full.used; back += 8)
    limits.push_back(full.used - back);
  for (std::size_t limit : limits) {
    const Observed o = StartWithHeap(limit, true);
    EXPECT_TRUE(o.ended) << "limit " << limit
                         << (o.viewsBuilt ? ": all built" : ": runs on with a part missing");
    EXPECT_FALSE(o.drawnWhileBuilding) << "limit " << limit;
    if (!o.ended) continue;
    EXPECT_EQ(o.code, pc::kHeapOverflowCode) << "limit " << limit;
    EXPECT_TRUE(o.hasMessage) << "limit " << limit;
    EXPECT_TRUE(o.keyboardBack) << "limit " << limit;
    EXPECT_TRUE(o.timerBack) << "limit " << limit;
    EXPECT_TRUE(o.chainEmpty) << "limit " << limit;
    EXPECT_EQ(o.mode, 7) << "limit " << limit;
  }
  EXPECT_FALSE(StartWithHeap(full.used, true).ended);
}

}  // namespace
