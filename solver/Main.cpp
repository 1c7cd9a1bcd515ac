// The program: the command line is read first. The text modes (help, version, the report)
// need nothing of the virtual PC; otherwise the user's terminal becomes the PC, and the
// start order runs as on the machine itself. Without a terminal the host reports
// no mouse, and the mouse module's start step ends the program with its one line of
// explanation.

#include <cstdio>
#include <optional>

#include "app/Shell.h"
#include "cli/CommandLine.h"
#include "platform/terminal/TerminalHost.h"
#include "solver/MainProcedure.h"
#include "solver/ReportMain.h"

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
      return PrintText(cli::HelpText());
    case cli::Action::Version:
      return PrintText(cli::VersionText());
    case cli::Action::Error:
      std::fprintf(stderr, "%s\n", command.error.c_str());
      return kUsageError;
    case cli::Action::Run:
      break;
  }
  const cli::Options& options = command.options;
  if (options.report) {
    return WriteReport(options.encoding == cli::Encoding::Cp437 ? TextEncoding::Cp437
                                                                : TextEncoding::Utf8);
  }

  static pc::TerminalHost host;
  pc::TerminalSettings settings;
  settings.colours = ColourOverride(options.colours);
  settings.mouse = !options.noMouse;
  host.Start(settings);
  StartProgram();
  MainProcedure();
}
