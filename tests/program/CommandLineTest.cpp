// The real binary's command line: exit code, standard output and standard error of each
// kind of call, and a terminal left exactly as it was by every one that does not start
// the program.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "tests/program/ProgramFixture.h"

namespace program {
namespace {

struct Case {
  std::vector<std::string> args;
  int code;
  std::string out;
  std::string err;
};

const std::string kHint = " (Hilfe: damen --help)\n";

std::vector<Case> Cases() {
  return {
      {{"--help"}, 0, cli::HelpText(), ""},
      {{"-h"}, 0, cli::HelpText(), ""},
      {{"--version"}, 0, "damen " DAMEN_VERSION "\n", ""},
      {{"-V"}, 0, "damen " DAMEN_VERSION "\n", ""},
      {{"--no-mouse", "-V"}, 0, "damen " DAMEN_VERSION "\n", ""},
      {{"-x"}, 2, "", "damen: unbekannte Option '-x'" + kHint},
      {{"--frobnicate"}, 2, "", "damen: unbekannte Option '--frobnicate'" + kHint},
      {{"--s"}, 2, "", "damen: mehrdeutige Option '--s' (--speed, --screenshot)" + kHint},
      {{"--colors"}, 2, "", "damen: Option --colors braucht einen Wert" + kHint},
      {{"--no-mouse=yes"}, 2, "", "damen: Option --no-mouse nimmt keinen Wert" + kHint},
      {{"--colors=8"},
       2,
       "",
       "damen: ungültiger Wert '8' für --colors, erwartet auto, 16, 256 oder truecolor" + kHint},
      {{"--speed="},
       2,
       "",
       "damen: ungültiger Wert '' für --speed, erwartet eine Zahl größer als 0, auch mit k oder "
       "M, oder max" +
           kHint},
      {{"--report", "--encoding=latin1"},
       2,
       "",
       "damen: ungültiger Wert 'latin1' für --encoding, erwartet utf-8 oder cp437" + kHint},
      {{"--encoding=cp437"}, 2, "", "damen: --encoding gilt nur zusammen mit --report" + kHint},
      {{"--aspect=16:9", "--window"},
       2,
       "",
       "damen: ungültiger Wert '16:9' für --aspect, erwartet 1:1 oder 4:3" + kHint},
      {{"--keys=\x7f\x1b[2J"},
       2,
       "",
       "damen: ungültiger Wert '\\x7f\\x1b[2J' für --keys, erwartet physical oder characters" +
           kHint},
      // Options of which one would be ignored: bad usage, whatever the host would be.
      {{"--report", "--window"}, 2, "", "damen: --window und --report schließen einander aus" + kHint},
      {{"--report", "--screenshot", "x.png"},
       2,
       "",
       "damen: --screenshot und --report schließen einander aus" + kHint},
      {{"--font=x.psf", "--report"}, 2, "", "damen: --font und --report schließen einander aus" + kHint},
      {{"--no-mouse", "--speed=max"},
       2,
       "",
       "damen: --no-mouse und --speed schließen einander aus" + kHint},
      {{"--colors=16", "--window"}, 2, "", "damen: --colors und --window schließen einander aus" + kHint},
      {{"stray"}, 2, "", "damen: überzähliges Argument 'stray'" + kHint},
      {{"--", "-V"}, 2, "", "damen: überzähliges Argument '-V'" + kHint},
      // An error anywhere wins over help: nothing is done for a call that is wrong.
      {{"--help", "-x"}, 2, "", "damen: unbekannte Option '-x'" + kHint},
  };
}

std::string Name(const Case& c) {
  return testing::PrintToString(c.args);
}

// Through pipes, without a terminal: each stream on its own.
TEST(Invocation, ExitCodeAndStreams) {
  for (const Case& c : Cases()) {
    const pty::CapturedRun run = pty::RunWithoutTerminal(kBinary, "/dev/null", 10s, c.args);
    EXPECT_TRUE(run.status.exited && run.status.code == c.code)
        << Name(c) << ": " << pty::Describe(run.status);
    EXPECT_EQ(run.out, c.out) << Name(c);
    EXPECT_EQ(run.err, c.err) << Name(c);
  }
}

// On a terminal: what the call prints and nothing else (no mode, no screen switch, not
// one escape sequence), and the terminal's settings as they were.
void ExpectOnlyThisOnTheTerminal(const Case& c, pty::Options options = {}) {
  options.args = c.args;
  pty::PtySession s(kBinary, options);
  const pty::ExitStatus status = s.WaitExit(10s);
  EXPECT_TRUE(status.exited && status.code == c.code) << Name(c) << ": " << pty::Describe(status);
  std::string expected;
  for (const char ch : c.out + c.err)
    expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(s.RawOutput(), expected) << Name(c);
  EXPECT_FALSE(s.AltScreen()) << Name(c);
  EXPECT_EQ(s.MouseMode(), 0) << Name(c);
  std::string difference;
  EXPECT_TRUE(pty::SameTermios(s.TermiosAtStart(), s.CurrentTermios(), &difference))
      << Name(c) << ": " << difference;
}

TEST(Invocation, TerminalUntouched) {
  for (const Case& c : Cases()) ExpectOnlyThisOnTheTerminal(c);
}

// In a terminal the program runs there, also with a display at hand: an option only the
// window uses is bad usage, told before anything starts (no screen, no file).
TEST(Invocation, WindowOptionsInATerminalAreBadUsage) {
  const std::string shot = testing::TempDir() + "/damen-" + std::to_string(getpid()) + ".png";
  const std::string inTheWindow = " gilt nur im Fenster (--window)" + kHint;
  const Case cases[] = {
      {{"--screenshot", shot, "--speed=max"}, 2, "", "damen: --screenshot" + inTheWindow},
      {{"--font=x.psf"}, 2, "", "damen: --font" + inTheWindow},
      {{"--aspect", "4:3"}, 2, "", "damen: --aspect" + inTheWindow},
      {{"--keys=physical"}, 2, "", "damen: --keys" + inTheWindow},
      {{"--screenshot=y.png", "--keys=characters"}, 2, "", "damen: --keys" + inTheWindow},
  };
  for (const Case& c : cases) {
    pty::Options options;
    options.env["DISPLAY"] = ":0";
    ExpectOnlyThisOnTheTerminal(c, options);
  }
  EXPECT_FALSE(std::filesystem::exists(shot));
}

// Without a terminal but with a display the program takes the window by itself: there the
// window's options count and the terminal's colours are bad usage. The display need not
// answer: both are judged before the window opens (the font is read first of all).
TEST(Invocation, WithoutATerminalTheWindowsOptionsCount) {
  setenv("DISPLAY", ":999", 1);
  unsetenv("WAYLAND_DISPLAY");
  struct HostCase {
    std::vector<std::string> args;
    int code;
    std::string err;  // how the one line begins
  };
#ifdef DAMEN_WINDOW_HOST
  const HostCase cases[] = {
      {{"--colors=16"}, 2, "damen: --colors gilt nur im Terminal, nicht im Fenster" + kHint},
      {{"--font=/nonexistent/x.psf"}, 1, "damen: Schrift "},
  };
#else
  // Built without the window, the terminal it is.
  const HostCase cases[] = {
      {{"--font=/nonexistent/x.psf"}, 2, "damen: --font gilt nur im Fenster (--window)" + kHint},
  };
#endif
  for (const HostCase& c : cases) {
    const pty::CapturedRun run = pty::RunWithoutTerminal(kBinary, "/dev/null", 10s, c.args);
    const std::string name = testing::PrintToString(c.args);
    EXPECT_TRUE(run.status.exited && run.status.code == c.code)
        << name << ": " << pty::Describe(run.status);
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << name << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << name << ": " << run.err;
  }
}

// The options that start the program take effect: the terminal host is told them.
TEST_F(ProgramTest, NoMouseEndsWithTheDriversMessage) {
  pty::Options options;
  options.args = {"--no-mouse"};
  s = std::make_unique<pty::PtySession>(kBinary, options);
  const pty::ExitStatus status = s->WaitExit(10s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  EXPECT_NE(s->RawOutput().find("Es ist keine Maus installiert !!!"), std::string::npos)
      << s->RawOutput();
  ExpectTerminalRestored();
}

// --colors overrides what TERM and COLORTERM claim: the terminal says truecolor, the
// frames use the 16 colours alone.
TEST_F(ProgramTest, ColoursOverrideTheTerminalsClaim) {
  struct ColourCase {
    std::vector<std::string> args;
    bool direct;   // 24-bit colour sequences
    bool indexed;  // 256-colour sequences
  };
  const ColourCase cases[] = {
      {{}, true, false}, {{"--colors=256"}, false, true}, {{"--colors=16"}, false, false}};
  for (const ColourCase& c : cases) {
    pty::Options options;
    options.args = c.args;
    Start(options);
    const std::string& raw = s->RawOutput();
    EXPECT_EQ(raw.find("38;2;") != std::string::npos, c.direct) << testing::PrintToString(c.args);
    EXPECT_EQ(raw.find("38;5;") != std::string::npos, c.indexed) << testing::PrintToString(c.args);
    s->SendKey(pty::Key::CtrlC);
    ExpectCleanExit(s->WaitExit(5s));
  }
}

}  // namespace
}  // namespace program
