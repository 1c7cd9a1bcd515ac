#pragma once
// The program's command line: what the user asked for, before anything of the virtual
// PC starts. A pure function of the arguments; the program's main acts on the result
// (prints the help or the version, or picks and sets up the host and the machine).

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

/// The colours the terminal is taken to have; Auto judges from TERM and COLORTERM.
enum class Colours : std::uint8_t { Auto, Palette16, Palette256, TrueColour };

/// Which host shows the machine: Auto is the terminal when there is one, else a window
/// when there is a display; Window asks for the window outright.
enum class Display : std::uint8_t { Auto, Window };

/// What a key in the window stands for: the physical key (the program's German layout
/// translates it), or the character it types on the user's own layout.
enum class Keys : std::uint8_t { Physical, Characters };

/// How the window shows the 720×400 screen: whole multiples of it with square pixels,
/// or stretched to 4:3 as a monitor of the time showed it.
enum class Aspect : std::uint8_t { Exact, FourThree };

/// The text report's encoding: UTF-8 with line feeds, or the PC's bytes with CR LF.
enum class Encoding : std::uint8_t { Utf8, Cp437 };

/// The machine's pace, in placements of the search per second; kMaxSpeed for no limit.
inline constexpr std::uint64_t kMaxSpeed = 0;
inline constexpr std::uint64_t kDefaultSpeed = 1'000'000;

struct Options {
  Colours colours = Colours::Auto;
  bool noMouse = false;
  std::uint64_t speed = kDefaultSpeed;
  Display display = Display::Auto;
  Keys keys = Keys::Physical;
  std::string font;        ///< empty: the console font Debian ships
  Aspect aspect = Aspect::Exact;
  std::string screenshot;  ///< empty: none
  bool report = false;
  Encoding encoding = Encoding::Utf8;
  /// The first option given that only the terminal uses (--colors), and the first that
  /// only the window uses (--keys, --font, --aspect, --screenshot), as the help names
  /// them; empty for none. Whether they fit is known once the host is chosen.
  std::string terminalOnly;
  std::string windowOnly;
};

enum class Action : std::uint8_t { Run, Help, Version, Error };

struct ParseResult {
  Action action = Action::Run;
  Options options;
  /// For Action::Error: one line (no line end) naming the problem and pointing to --help.
  std::string error;
};

/// Reads argv[1..argc-1]. Never prints, never exits. Options that cannot go together
/// (one of them would be ignored) are an error.
ParseResult ParseCommandLine(int argc, char* const* argv);
ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

/// Once the host is chosen (`window`: the window, otherwise the terminal), before it
/// starts: an option given that only the other one uses is an error too. Its one line
/// (as ParseResult::error), or empty when every option fits.
std::string HostConflict(const Options& options, bool window);

/// The usage text for --help (UTF-8, ends with a line end).
std::string HelpText();
/// "damen VERSION" and a line end.
std::string VersionText();

}  // namespace cli
