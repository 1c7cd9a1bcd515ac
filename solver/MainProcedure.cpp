#include "solver/MainProcedure.h"

#include "app/Shell.h"
#include "input/Keyboard.h"
#include "platform/Cp437.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "solver/PacedOutput.h"
#include "solver/Report.h"
#include "solver/Search.h"
#include "views/Gui.h"
#include "widgets/TextPane.h"

View* SolverArea = nullptr;
Window* SolutionsWindow = nullptr;
StatusLine* ProgressLine = nullptr;

namespace {

// The search's two outputs go to the two views; both operations take the GUI lock.
class ViewOutput final : public SearchOutput {
 public:
  void AppendText(const ShortString& text) override { SolutionsWindow->AppendText(text); }
  void SetText(const ShortString& text) override { ProgressLine->SetText(text); }
};

ViewOutput viewOutput;
// On the way, the processor hears how far the search has come, for its pace.
PacedOutput pacedOutput(&viewOutput);

// The GUI's heap policy yields null, but the program cannot run without these views (and
// the pane's buffer, which holds the report): running out of memory for one ends it as a
// failed allocation before the GUI would.
template <class T>
T* Required(T* object) {
  if (object == nullptr) pc::RunError(pc::kHeapOverflowCode, pc::kHeapOverflowMessage);
  return object;
}

}  // namespace

void BuildSolverViews() {
  SolverArea = Required(View::Init(BaseLayer, 0, 1, 24, 80));
  SolutionsWindow =
      Required(Window::Init(SolverArea, 0, 0, 24, 80, "Lösungen zum 8-Damen-Problem"_cp437, true,
                            true, false, &AppStyle->windowEntry, false, 65535, 255));
  Required(Required(SolutionsWindow->pane)->buffer);  // the report's only place
  SolutionsWindow->SetReadOnly();
  // Created after SolverArea, so it lies below it; the two do not overlap.
  ProgressLine = Required(StatusLine::Init(BaseLayer, 0, 0, 80, StartText(), &AppStyle->statusEntry,
                                           StatusLine::kAlignCentre));
  Focus(SolutionsWindow);
  ResetSearch();
  SetSearchOutput(&pacedOutput);
  SetPassPeriod(100);
  EnableGui();
}

void MainProcedure() {
  BuildSolverViews();
  pacedOutput.Begin();
  RunSearch();
  CurrentKey.store(0);
  for (;;) {
    const KeyCode key = CurrentKey.load();
    if (key == KeyEscape) break;
    if (key == KeyReturn && Progress != kSearchComplete) {
      RunSearch();
      CurrentKey.store(0);
      continue;
    }
    // Every change this loop waits for (a key in CurrentKey) arrives by interrupt, so
    // halting until the next one costs nothing and keeps the idle program cheap.
    pc::WaitForInterrupt();
  }
  pc::EndProgram(0);
}
