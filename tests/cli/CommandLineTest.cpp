// The command line as a pure function: what each argument list asks for, and the one
// line each bad one gets. The real binary's exit codes and streams are in
// tests/program/CommandLineTest.cpp.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandLine.h"

namespace {

using cli::Action;
using Args = std::vector<std::string>;

// Ends every error message, from the parser as well as from HostConflict.
const std::string kHint = " (Hilfe: damen --help)";

TEST(CommandLine, NoArgumentsRunWithTheDefaults) {
  const cli::ParseResult r = cli::ParseCommandLine(Args{});
  EXPECT_EQ(r.action, Action::Run);
  EXPECT_EQ(r.options.colours, cli::Colours::Auto);
  EXPECT_FALSE(r.options.noMouse);
  EXPECT_EQ(r.options.speed, cli::kDefaultSpeed);
  EXPECT_EQ(r.options.display, cli::Display::Auto);
  EXPECT_EQ(r.options.keys, cli::Keys::Physical);
  EXPECT_TRUE(r.options.font.empty());
  EXPECT_EQ(r.options.aspect, cli::Aspect::Exact);
  EXPECT_TRUE(r.options.screenshot.empty());
  EXPECT_FALSE(r.options.report);
  EXPECT_EQ(r.options.encoding, cli::Encoding::Utf8);
  // Empty means that no option tied to one host was given. An option given with its default value
  // still enters its name here, which the option's value alone could not show.
  EXPECT_TRUE(r.options.terminalOnly.empty());
  EXPECT_TRUE(r.options.windowOnly.empty());
  EXPECT_TRUE(r.error.empty());
}

// Help and version are results of the whole list, not of the first option met: a valid option may
// stand beside them, and help wins from either side of version, even inside one group of short
// options.
TEST(CommandLine, HelpAndVersionInAnyForm) {
  struct Case {
    Args args;
    Action action;
  };
  const Case cases[] = {
      {{"-h"}, Action::Help},
      {{"--help"}, Action::Help},
      {{"--he"}, Action::Help},  // getopt_long's unambiguous abbreviation
      {{"-V"}, Action::Version},
      {{"--version"}, Action::Version},
      {{"--colors=16", "-V"}, Action::Version},
      // Help wins over version, however they are given.
      {{"-Vh"}, Action::Help},
      {{"-hV"}, Action::Help},
      {{"--version", "--help"}, Action::Help},
      // "--" ends the options; nothing follows it here.
      {{"-V", "--"}, Action::Version},
  };
  for (const Case& c : cases) {
    const cli::ParseResult r = cli::ParseCommandLine(c.args);
    EXPECT_EQ(r.action, c.action) << testing::PrintToString(c.args) << ": " << r.error;
  }
}

TEST(CommandLine, ValuesReachTheOptions) {
  struct Case {
    Args args;
    cli::Options expected;
  };
  // Starts from default options and applies one change, so a case lists just what differs from the
  // defaults, and the comparison below also catches a field that changed without being asked to.
  const auto with = [](auto change) {
    cli::Options o;
    change(o);
    return o;
  };
  // The suffixes are decimal: 40k is 40,000 and 3M is 3,000,000. The largest plain number accepted
  // is 2^64 - 1. Abbreviations work where one option alone fits, as --no does for --no-mouse, and
  // terminalOnly and windowOnly hold the full name even then: --asp=1:1 is recorded as --aspect.
  const Case cases[] = {
      {{"--colors", "16"}, with([](cli::Options& o) {
         o.colours = cli::Colours::Palette16;
         o.terminalOnly = "--colors";
       })},
      {{"--colors=256"}, with([](cli::Options& o) {
         o.colours = cli::Colours::Palette256;
         o.terminalOnly = "--colors";
       })},
      {{"--colors=truecolor"}, with([](cli::Options& o) {
         o.colours = cli::Colours::TrueColour;
         o.terminalOnly = "--colors";
       })},
      // The last one counts; the default given is given all the same.
      {{"--colors=16", "--colors=auto"}, with([](cli::Options& o) { o.terminalOnly = "--colors"; })},
      {{"--no-mouse"}, with([](cli::Options& o) { o.noMouse = true; })},
      {{"--no"}, with([](cli::Options& o) { o.noMouse = true; })},
      {{"--speed=250"}, with([](cli::Options& o) { o.speed = 250; })},
      {{"--speed", "40k"}, with([](cli::Options& o) { o.speed = 40'000; })},
      {{"--speed=3M"}, with([](cli::Options& o) { o.speed = 3'000'000; })},
      {{"--speed=max"}, with([](cli::Options& o) { o.speed = cli::kMaxSpeed; })},
      {{"--speed=18446744073709551615"},
       with([](cli::Options& o) { o.speed = 18'446'744'073'709'551'615u; })},
      {{"--window", "--keys=characters"}, with([](cli::Options& o) {
         // The parser records a window option even when --window is given too. Whether it suits
         // the host is left to HostConflict, which is told the host that was chosen.
         o.display = cli::Display::Window;
         o.keys = cli::Keys::Characters;
         o.windowOnly = "--keys";
       })},
      {{"--keys=physical"}, with([](cli::Options& o) { o.windowOnly = "--keys"; })},
      // Named in the order of the help, not of the command line.
      {{"--screenshot=b.png", "--font", "a.psf"}, with([](cli::Options& o) {
         o.font = "a.psf";
         o.screenshot = "b.png";
         o.windowOnly = "--font";
       })},
      {{"--window", "--aspect", "4:3"}, with([](cli::Options& o) {
         o.display = cli::Display::Window;
         o.aspect = cli::Aspect::FourThree;
         o.windowOnly = "--aspect";
       })},
      {{"--aspect=4:3", "--asp=1:1"}, with([](cli::Options& o) { o.windowOnly = "--aspect"; })},
      {{"--window", "--no-mouse"}, with([](cli::Options& o) {
         o.display = cli::Display::Window;
         o.noMouse = true;
       })},
      {{"--window", "--speed=max"}, with([](cli::Options& o) {
         o.display = cli::Display::Window;
         o.speed = cli::kMaxSpeed;
       })},
      {{"--colors=256", "--speed=2k"}, with([](cli::Options& o) {
         o.colours = cli::Colours::Palette256;
         o.speed = 2'000;
         o.terminalOnly = "--colors";
       })},
      {{"--report"}, with([](cli::Options& o) { o.report = true; })},
      {{"--encoding=cp437", "--report"}, with([](cli::Options& o) {
         o.report = true;
         o.encoding = cli::Encoding::Cp437;
       })},
      {{"--report", "--encoding", "utf8"}, with([](cli::Options& o) { o.report = true; })},
  };
  for (const Case& c : cases) {
    const cli::ParseResult r = cli::ParseCommandLine(c.args);
    const std::string name = testing::PrintToString(c.args);
    // The options mean something only after a successful parse, so a failure here ends the test
    // instead of comparing fields of a failed result.
    ASSERT_EQ(r.action, Action::Run) << name << ": " << r.error;
    const cli::Options& o = r.options;
    const cli::Options& e = c.expected;
    // Compared field by field so that a failure shows which one is wrong. A field added to the
    // options needs a line of its own here, or no case will notice it.
    EXPECT_EQ(o.colours, e.colours) << name;
    EXPECT_EQ(o.noMouse, e.noMouse) << name;
    EXPECT_EQ(o.speed, e.speed) << name;
    EXPECT_EQ(o.display, e.display) << name;
    EXPECT_EQ(o.keys, e.keys) << name;
    EXPECT_EQ(o.font, e.font) << name;
    EXPECT_EQ(o.aspect, e.aspect) << name;
    EXPECT_EQ(o.screenshot, e.screenshot) << name;
    EXPECT_EQ(o.report, e.report) << name;
    EXPECT_EQ(o.encoding, e.encoding) << name;
    EXPECT_EQ(o.terminalOnly, e.terminalOnly) << name;
    EXPECT_EQ(o.windowOnly, e.windowOnly) << name;
  }
}

// The cases also fix which error is reported when several things are wrong. Errors win over help
// and version, wherever those stand: "-hx" fails on the x although h came first. Of several
// conflicting pairs, the one whose first option is earliest in the help wins, then the one whose
// second is: --screenshot, --no-mouse and --report conflict in three ways, and --no-mouse with
// --screenshot is named.
TEST(CommandLine, EachBadUsageGetsOneLineNamingIt) {
  struct Case {
    Args args;
    // An unknown option is named without its value, so "--frobnicate=3" is reported as
    // "--frobnicate". A missing value names the option in full even when it was abbreviated
    // ("--sp" gives --speed), while an unwanted value names it as typed ("--no=1" gives --no).
    std::string message;  // without "damen: " and the hint
  };
  // Some literals are split, as in "\x9b" "1", because a hex escape takes in every hex digit that
  // follows it. The long --keys case holds a stray continuation byte, cut-off sequences, an
  // overlong form, a surrogate and a code point above U+10FFFF, and each of their bytes is escaped
  // on its own. For --speed, 18446744073709552k has digits that fit in 64 bits, but times 1000 it
  // is 385 above the maximum, so the multiplication has to be checked as well as the digits. A
  // leading space or sign is refused too.
  const Case cases[] = {
      {{"-x"}, "unbekannte Option '-x'"},
      {{"-hx"}, "unbekannte Option '-x'"},
      {{"-xh"}, "unbekannte Option '-x'"},
      // A group of short options after a long one: the group is what is wrong.
      {{"--colors=16", "-xh"}, "unbekannte Option '-x'"},
      {{"--help", "-Vx"}, "unbekannte Option '-x'"},
      {{"--report", "-x", "--help"}, "unbekannte Option '-x'"},
      {{"--frobnicate"}, "unbekannte Option '--frobnicate'"},
      {{"--frobnicate=3"}, "unbekannte Option '--frobnicate'"},
      {{"---help"}, "unbekannte Option '---help'"},
      {{"--s"}, "mehrdeutige Option '--s' (--speed, --screenshot)"},
      {{"--s=5"}, "mehrdeutige Option '--s' (--speed, --screenshot)"},
      {{"--help=yes"}, "Option --help nimmt keinen Wert"},
      {{"--no=1"}, "Option --no nimmt keinen Wert"},
      {{"--colors"}, "Option --colors braucht einen Wert"},
      {{"--sp"}, "Option --speed braucht einen Wert"},
      {{"--report", "--encoding"}, "Option --encoding braucht einen Wert"},
      {{"--colors=", "-V"},
       "ungültiger Wert '' für --colors, erwartet auto, 16, 256 oder truecolor"},
      {{"--colors", "88"},
       "ungültiger Wert '88' für --colors, erwartet auto, 16, 256 oder truecolor"},
      // The next argument is the value, even when it looks like an option.
      {{"--colors", "-h"},
       "ungültiger Wert '-h' für --colors, erwartet auto, 16, 256 oder truecolor"},
      // Control characters and what is not UTF-8 are shown escaped, byte by byte, so
      // that the line stays one clean line: C0, DEL, C1 (U+0080–U+009F) and stray bytes.
      // Well-formed characters stay as they are.
      {{"--colors=a\nb"},
       "ungültiger Wert 'a\\x0ab' für --colors, erwartet auto, 16, 256 oder truecolor"},
      {{"--colors=\x1b[2J\x7f"},
       "ungültiger Wert '\\x1b[2J\\x7f' für --colors, erwartet auto, 16, 256 oder truecolor"},
      {{"--keys=\xc2\x9b" "6n\xc2\x85\xc2\xa0ö€𝄞"},
       "ungültiger Wert '\\xc2\\x9b6n\\xc2\\x85\xc2\xa0ö€𝄞' für --keys, erwartet physical oder "
       "characters"},
      {{"--keys=\x9b" "1\xff\xc3\xe2\x82\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80"},
       "ungültiger Wert '\\x9b1\\xff\\xc3\\xe2\\x82\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80' "
       "für --keys, erwartet physical oder characters"},
      {{"stray\x7f"}, "überzähliges Argument 'stray\\x7f'"},
      {{"--fr\x7fob"}, "unbekannte Option '--fr\\x7fob'"},
      {{"--speed="},
       "ungültiger Wert '' für --speed, erwartet eine Zahl größer als 0, auch mit k oder M, oder "
       "max"},
      {{"--speed=0"},
       "ungültiger Wert '0' für --speed, erwartet eine Zahl größer als 0, auch mit k oder M, oder "
       "max"},
      {{"--speed=-5"},
       "ungültiger Wert '-5' für --speed, erwartet eine Zahl größer als 0, auch mit k oder M, oder "
       "max"},
      {{"--speed= 5"},
       "ungültiger Wert ' 5' für --speed, erwartet eine Zahl größer als 0, auch mit k oder M, oder "
       "max"},
      {{"--speed=5x"},
       "ungültiger Wert '5x' für --speed, erwartet eine Zahl größer als 0, auch mit k oder M, oder "
       "max"},
      {{"--speed=5kk"},
       "ungültiger Wert '5kk' für --speed, erwartet eine Zahl größer als 0, auch mit k oder M, "
       "oder max"},
      {{"--speed=18446744073709551616"}, "Wert '18446744073709551616' für --speed ist zu groß"},
      {{"--speed=18446744073709552k"}, "Wert '18446744073709552k' für --speed ist zu groß"},
      {{"--keys=qwertz"}, "ungültiger Wert 'qwertz' für --keys, erwartet physical oder characters"},
      {{"--aspect=16:9"}, "ungültiger Wert '16:9' für --aspect, erwartet 1:1 oder 4:3"},
      {{"--aspect", ""}, "ungültiger Wert '' für --aspect, erwartet 1:1 oder 4:3"},
      {{"--window", "--aspect=4:3 "}, "ungültiger Wert '4:3 ' für --aspect, erwartet 1:1 oder 4:3"},
      {{"--aspect"}, "Option --aspect braucht einen Wert"},
      {{"--font="}, "ungültiger Wert '' für --font, erwartet einen Dateinamen"},
      {{"--screenshot="}, "ungültiger Wert '' für --screenshot, erwartet einen Dateinamen"},
      {{"--report", "--encoding=latin1"},
       "ungültiger Wert 'latin1' für --encoding, erwartet utf-8 oder cp437"},
      {{"--encoding=cp437"}, "--encoding gilt nur zusammen mit --report"},
      // Of several pairs that cannot go together, the first in the help's order.
      {{"--report", "--window", "--colors=16"}, "--colors und --window schließen einander aus"},
      {{"--screenshot=a.png", "--no-mouse", "--report"},
       "--no-mouse und --screenshot schließen einander aus"},
      // Abbreviated, they are named in full; and they win over help, as every error does.
      {{"--rep", "--win", "-h"}, "--window und --report schließen einander aus"},
      {{"--report", "--window", "--encoding=cp437"}, "--window und --report schließen einander aus"},
      {{"stray"}, "überzähliges Argument 'stray'"},
      {{"-"}, "überzähliges Argument '-'"},
      {{""}, "überzähliges Argument ''"},
      {{"--help", "stray"}, "überzähliges Argument 'stray'"},
      {{"stray", "--version"}, "überzähliges Argument 'stray'"},
      {{"--", "--help"}, "überzähliges Argument '--help'"},
  };
  for (const Case& c : cases) {
    const cli::ParseResult r = cli::ParseCommandLine(c.args);
    EXPECT_EQ(r.action, Action::Error) << testing::PrintToString(c.args);
    EXPECT_EQ(r.error, "damen: " + c.message + kHint) << testing::PrintToString(c.args);
    // Covers the case with a line feed in its value, which must come out as the four characters
    // \x0a, and shows that the message carries no line end of its own.
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

// Every pair of the help's options, in both orders: the pairs of which one would be
// ignored are an error naming both in the help's order. --report runs no machine, so
// nothing but its encoding goes with it; --no-mouse ends at the start, before anything is
// shown, so only --window does; --colors is the terminal's, the others the window's.
TEST(CommandLine, EveryPairThatCannotGoTogetherIsAnError) {
  // The name is what messages print; the argument is a form that is valid by itself, so that an
  // error can only come from the combination.
  struct Given {
    std::string name;
    std::string argument;
  };
  // Must stay in the order of the help: the loops below take the earlier entry as a and expect it
  // to be named first.
  const Given options[] = {
      {"--help", "--help"},
      {"--version", "--version"},
      {"--colors", "--colors=16"},
      {"--no-mouse", "--no-mouse"},
      {"--speed", "--speed=5k"},
      {"--window", "--window"},
      {"--keys", "--keys=characters"},
      {"--font", "--font=a.psf"},
      {"--aspect", "--aspect=4:3"},
      {"--screenshot", "--screenshot=b.png"},
      {"--report", "--report"},
      {"--encoding", "--encoding=cp437"},
  };
  // Each pair is written with the earlier option first, because the lookup tries only that order.
  // A pair entered the other way round would never match, and its combination would be expected to
  // pass.
  const std::set<std::pair<std::string, std::string>> conflicts = {
      {"--colors", "--no-mouse"},  {"--colors", "--window"},      {"--colors", "--keys"},
      {"--colors", "--font"},      {"--colors", "--aspect"},      {"--colors", "--screenshot"},
      {"--colors", "--report"},    {"--no-mouse", "--speed"},     {"--no-mouse", "--keys"},
      {"--no-mouse", "--font"},    {"--no-mouse", "--aspect"},    {"--no-mouse", "--screenshot"},
      {"--no-mouse", "--report"},  {"--speed", "--report"},       {"--window", "--report"},
      {"--keys", "--report"},      {"--font", "--report"},        {"--aspect", "--report"},
      {"--screenshot", "--report"},
  };
  int pairs = 0;
  for (std::size_t i = 0; i < std::size(options); ++i) {
    for (std::size_t j = i + 1; j < std::size(options); ++j) {
      const Given& a = options[i];
      const Given& b = options[j];
      std::string expected;  // the message, empty for a call that is fine
      // A conflict is looked up before the rule for --encoding, matching the parser, which reports
      // a conflicting pair in preference to a lone --encoding.
      if (conflicts.count({a.name, b.name}) != 0) {
        expected = a.name + " und " + b.name + " schließen einander aus";
      } else if ((a.name == "--encoding" || b.name == "--encoding") && a.name != "--report") {
        // As the last entry, --encoding is always b, so the one pair that escapes this message is
        // --report with --encoding. Even --help with --encoding=cp437 is an error.
        expected = "--encoding gilt nur zusammen mit --report";
      }
      // The same message is expected for both orders, so the order on the command line must not
      // affect which option is named first.
      for (const Args& args : {Args{a.argument, b.argument}, Args{b.argument, a.argument}}) {
        const cli::ParseResult r = cli::ParseCommandLine(args);
        const std::string name = testing::PrintToString(args);
        if (expected.empty()) {
          // Not compared with Run, since pairs with --help or --version succeed with an action of
          // their own.
          EXPECT_NE(r.action, Action::Error) << name << ": " << r.error;
        } else {
          EXPECT_EQ(r.action, Action::Error) << name;
          EXPECT_EQ(r.error, "damen: " + expected + kHint) << name;
        }
      }
      ++pairs;
    }
  }
  // 12 options make 12 * 11 / 2 = 66 pairs. Adding one to the table changes the number, which is a
  // reminder to consider its conflicts.
  EXPECT_EQ(pairs, 66);
}

// Once the host is chosen: the options only the other host uses.
TEST(CommandLine, AnOptionOnlyTheOtherHostUsesIsAnError) {
  struct Case {
    Args args;
    // The host that was chosen, which need not come from --window: most of the window cases here
    // do not give that option.
    bool window;
    std::string message;  // empty: fine
  };
  const std::string inTheWindow = " gilt nur im Fenster (--window)";
  const std::string inTheTerminal = " gilt nur im Terminal, nicht im Fenster";
  // All of these lists parse without error; the same list can be fine for one host and wrong for
  // the other, as --colors=auto shows. When two options do not suit the host, one message names
  // the first in the help's order, here --font before --screenshot.
  const Case cases[] = {
      {{}, false, ""},
      {{}, true, ""},
      {{"--no-mouse"}, false, ""},
      {{"--speed=max"}, true, ""},
      {{"--keys=physical"}, false, "--keys" + inTheWindow},  // the default, given
      {{"--keys=characters"}, true, ""},
      {{"--font=a.psf"}, false, "--font" + inTheWindow},
      {{"--aspect=1:1"}, false, "--aspect" + inTheWindow},
      {{"--screenshot=b.png"}, false, "--screenshot" + inTheWindow},
      {{"--screenshot=b.png", "--font=a.psf"}, false, "--font" + inTheWindow},
      {{"--screenshot=b.png", "--font=a.psf"}, true, ""},
      {{"--window", "--aspect=4:3"}, true, ""},
      {{"--colors=auto"}, true, "--colors" + inTheTerminal},
      {{"--colors=auto"}, false, ""},
  };
  for (const Case& c : cases) {
    const cli::ParseResult r = cli::ParseCommandLine(c.args);
    const std::string name = testing::PrintToString(c.args) + (c.window ? " window" : " terminal");
    ASSERT_EQ(r.action, Action::Run) << name << ": " << r.error;
    // HostConflict returns an empty string when the options suit the host, and otherwise a
    // complete message in the same form as the parser's.
    EXPECT_EQ(cli::HostConflict(r.options, c.window),
              c.message.empty() ? "" : "damen: " + c.message + kHint)
        << name;
  }
}

// The first list fails on the second letter of a group, leaving the scan inside an argument. The
// next list is shorter, so a scan that went on from there would miss its error. The last one shows
// that a valid list is accepted after two failures.
TEST(CommandLine, ASecondParseStartsAfresh) {
  // getopt keeps its place in globals; a parse must not inherit the last one's.
  ASSERT_EQ(cli::ParseCommandLine(Args{"-hx"}).action, Action::Error);
  EXPECT_EQ(cli::ParseCommandLine(Args{"-x"}).error, "damen: unbekannte Option '-x'" + kHint);
  EXPECT_EQ(cli::ParseCommandLine(Args{"--colors=16"}).action, Action::Run);
}

TEST(CommandLine, ArgvFormReadsFromTheFirstArgument) {
  // Arrays rather than literals, because argv needs pointers to char that is not const.
  char name[] = "/usr/bin/damen";
  char version[] = "-V";
  char* argv[] = {name, version, nullptr};
  EXPECT_EQ(cli::ParseCommandLine(2, argv).action, Action::Version);
  // The count decides how far the list is read: with 1, the "-V" still in argv is ignored and the
  // defaults run.
  EXPECT_EQ(cli::ParseCommandLine(1, argv).action, Action::Run);
}

TEST(CommandLine, HelpNamesEveryOptionAndVersionTheProjectVersion) {
  const std::string help = cli::HelpText();
  // Each option begins a line of its own in the list, not just a mention in the text.
  std::set<std::string> listed;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    // The test for npos is needed beside start >= 2, because npos is the largest value and passes
    // that comparison; without it a blank line would be indexed out of range. The entry runs up to
    // the first two spaces in a row, so the single space in "--speed N" stays part of it. If there
    // are none, the count is still huge and substr takes the rest of the line.
    if (start >= 2 && start != std::string::npos && line[start] == '-')
      listed.insert(line.substr(start, line.find("  ", start) - start));
  }
  const std::set<std::string> options = {
      "-h, --help", "-V, --version", "--colors MODUS",    "--no-mouse", "--speed N",
      "--window",   "--keys ART",    "--font DATEI",      "--aspect FORM",
      "--screenshot DATEI",          "--report",          "--encoding CODE"};
  // Equal sets mean that an option missing from the help fails as surely as one listed there but
  // not here. The order of the lines is not checked.
  EXPECT_EQ(listed, options);
  EXPECT_EQ(help.back(), '\n');
  // DAMEN_VERSION is joined to its neighbours by the compiler, so the build has to define it as a
  // string literal, quotes included.
  EXPECT_EQ(cli::VersionText(), "damen " DAMEN_VERSION "\n");
}

}  // namespace
