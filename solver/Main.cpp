// The program: the command line is read first; then the user's terminal becomes the PC,
// and the start order runs as on the machine itself. Without a terminal the host reports
// no mouse, and the mouse module's start step ends the program with its one line of
// explanation.

#include <cstdio>
#include <optional>

#include "app/Shell.h"
#include "cli/CommandLine.h"
#include "platform/terminal/TerminalHost.h"
#include "solver/MainProcedure.h"

namespace {

// Exit code for a command line that cannot be carried out.
constexpr int kUsageError = 2;

std::optional<pc::term::ColourMode> ColourOverride(cli::Colours colours) {
  switch (colours) {
    case cli::Colours::Palette16:
      return pc::term::ColourMode::Palette16;
    case cli::Colours::Palette256:
      return pc::term::ColourMode::Palette256;
    case cli::Colours::TrueColour:
      return pc::term::ColourMode::TrueColour;
    case cli::Colours::Auto:
      break;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const cli::ParseResult command = cli::ParseCommandLine(argc, argv);
  switch (command.action) {
    case cli::Action::Help:
      std::fputs(cli::HelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case cli::Action::Version:
      std::fputs(cli::VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case cli::Action::Error:
      std::fprintf(stderr, "%s\n", command.error.c_str());
      return kUsageError;
    case cli::Action::Run:
      break;
  }
  const cli::Options& options = command.options;

  static pc::TerminalHost host;
  pc::TerminalSettings settings;
  settings.colours = ColourOverride(options.colours);
  settings.mouse = !options.noMouse;
  host.Start(settings);
  pc::SetPace(options.speed);  // placements per second, the search's unit of work
  StartProgram();
  MainProcedure();
}
