// The program: the command line is read first. The text modes (help, version, the report)
// need nothing of the virtual PC; otherwise the host is chosen and becomes the PC, and the
// start order runs as on the machine itself.
//
// The host: the window when asked for, or when there is no terminal but a graphical
// display (started from a desktop menu, say); otherwise the user's terminal. The window
// host is a module (window.so) loaded only then, so a terminal run never maps SDL.
// Without a terminal the terminal host reports no mouse, and the mouse module's start
// step ends the program with its one line of explanation. An option that only the host
// not chosen would use is bad usage, told before either starts.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/Shell.h"
#include "cli/CommandLine.h"
#include "hosts/terminal/TerminalHost.h"
#include "program/ReportMain.h"
#include "solver/MainProcedure.h"
#include "solver/Report.h"
#ifdef DAMEN_WINDOW_HOST
#include "program/WindowLoader.h"
#endif

namespace {

// Exit codes for a command line that cannot be carried out, and for a start that fails.
constexpr int kUsageError = 2;
constexpr int kStartFailed = 1;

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

bool HaveTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

bool HaveDisplay() {
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

bool WantWindow(const cli::Options& options) {
  if (options.display == cli::Display::Window) return true;
#ifdef DAMEN_WINDOW_HOST
  return !options.noMouse && !HaveTerminal() && HaveDisplay();
#else
  return false;  // no window to choose by itself
#endif
}

#ifdef DAMEN_WINDOW_HOST
// The search is over when the progress line says so.
bool SearchFinished(const pc::DisplaySnapshot& screen) {
  const ShortString done = CompletedText();
  const std::size_t length = done.Length();
  for (std::size_t column = 0; column + length <= 80; ++column) {
    std::size_t i = 0;
    while (i < length && screen.cells[(column + i) * 2] == done.Data()[i]) ++i;
    if (i == length) return true;
  }
  return false;
}

[[noreturn]] void RunInWindow(const cli::Options& options) {
  std::string error;
  const pc::window::Module* window = LoadWindowModule(error);
  if (window == nullptr) {
    std::fprintf(stderr, "damen: %s\n", error.c_str());
    std::exit(kStartFailed);
  }
  pc::WindowSettings settings;
  settings.fontPath = options.font;
  settings.aspect = options.aspect == cli::Aspect::FourThree ? pc::vga::Aspect::FourThree
                                                             : pc::vga::Aspect::Exact;
  settings.characterKeys = options.keys == cli::Keys::Characters;
  settings.mouse = !options.noMouse;
  settings.screenshotPath = options.screenshot;
  settings.finished = SearchFinished;
  if (!window->start(settings, error)) {
    std::fprintf(stderr, "damen: %s\n", error.c_str());
    std::exit(kStartFailed);
  }
  pc::SetPace(options.speed);  // placements per second, the search's unit of work
  StartProgram();
  MainProcedure();
}
#endif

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

  // The host is chosen here, so this is where an option only the other one uses is told,
  // before anything starts.
  const bool window = WantWindow(options);
  if (const std::string conflict = cli::HostConflict(options, window); !conflict.empty()) {
    std::fprintf(stderr, "%s\n", conflict.c_str());
    return kUsageError;
  }
  if (window) {
#ifdef DAMEN_WINDOW_HOST
    RunInWindow(options);
#else
    std::fputs("damen: ohne Fenster gebaut (SDL2 fehlte beim Bauen)\n", stderr);
    return kStartFailed;
#endif
  }

  static pc::TerminalHost host;
  pc::TerminalSettings settings;
  settings.colours = ColourOverride(options.colours);
  settings.mouse = !options.noMouse;
  settings.name = "damen";
  host.Start(settings);
  pc::SetPace(options.speed);  // placements per second, the search's unit of work
  StartProgram();
  MainProcedure();
}
