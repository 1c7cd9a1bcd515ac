// A GUI on the terminal host without a terminal, for the pass-rate test.
//
//   pass_rate_demo [reload]   installs the GUI (pass reload from the argument, else the
//                             installation default), counts passes for about a second and
//                             prints "passes <n> seconds <s> rate <hz>" with the timer's
//                             rate while the GUI runs; then ends the program, and an exit
//                             procedure that runs after the GUI's own prints "rate <hz>".

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hosts/terminal/TerminalHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "screen/Screen.h"
#include "views/Gui.h"
#include "views/View.h"

namespace {

pc::TerminalHost host;

std::atomic<std::uint32_t> passes{0};

// The pointer walk reaches the root in every pass, whether or not anything is redrawn.
class CountingRoot final : public View {
 public:
  static CountingRoot* Init() {
    CountingRoot* root = pc::New<CountingRoot>();
    if (root != nullptr) root->InitView(nullptr, 0, 0, kScreenHeight, kScreenWidth);
    return root;
  }
  bool HandlePointer() override {
    passes.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
};

void WriteLine(const char* text, int length) {
  if (length <= 0) return;
  const ssize_t written = write(STDOUT_FILENO, text, static_cast<std::size_t>(length));
  (void)written;
}

pc::ExitProcedure savedExitProcedure = nullptr;

// Installed before the GUI, so it runs after the GUI's exit procedure has put the timer back.
void ReportRateOnExit() {
  char line[64];
  WriteLine(line, std::snprintf(line, sizeof line, "rate %.4f\n", pc::TimerRate()));
  pc::SetExitProcedure(savedExitProcedure);
}

}  // namespace

int main(int argc, char** argv) {
  host.StartWithoutTerminal();
  ScreenStartStep();
  savedExitProcedure = pc::GetExitProcedure();
  pc::SetExitProcedure(ReportRateOnExit);
  InitScreen(100);

  CountingRoot* root = CountingRoot::Init();
  if (root == nullptr) pc::RunError(1, "no memory for the root view");
  SetRoot(root);
  InstallGui();
  if (argc > 1) SetPassPeriod(static_cast<std::uint16_t>(std::atoi(argv[1])));
  EnableGui();

  const auto start = std::chrono::steady_clock::now();
  const std::uint32_t first = passes.load(std::memory_order_relaxed);
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) pc::WaitForInterrupt();
  const std::uint32_t counted = passes.load(std::memory_order_relaxed) - first;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  char line[96];
  WriteLine(line, std::snprintf(line, sizeof line, "passes %u seconds %.4f rate %.4f\n", counted,
                                seconds, pc::TimerRate()));
  pc::EndProgram(0);
}
