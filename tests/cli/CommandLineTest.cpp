// The command line as a pure function: what each argument list asks for, and the one
// line each bad one gets. The real binary's exit codes and streams are in
// tests/program/CommandLineTest.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

using cli::Action;
using Args = std::vector<std::string>;

const std::string kHint = " (Hilfe: damen --help)";

TEST(CommandLine, NoArgumentsRunWithTheDefaults) {
  const cli::ParseResult r = cli::ParseCommandLine(Args{});
  EXPECT_EQ(r.action, Action::Run);
  EXPECT_EQ(r.options.colours, cli::Colours::Auto);
  EXPECT_FALSE(r.options.noMouse);
  EXPECT_EQ(r.options.speed, cli::kDefaultSpeed);
  EXPECT_EQ(r.options.display, cli::Display::Auto);
  EXPECT_FALSE(r.options.report);
  EXPECT_EQ(r.options.encoding, cli::Encoding::Utf8);
  EXPECT_TRUE(r.error.empty());
}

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
  const auto with = [](auto change) {
    cli::Options o;
    change(o);
    return o;
  };
  const Case cases[] = {
      {{"--colors", "16"}, with([](cli::Options& o) { o.colours = cli::Colours::Palette16; })},
      {{"--colors=256"}, with([](cli::Options& o) { o.colours = cli::Colours::Palette256; })},
      {{"--colors=truecolor"}, with([](cli::Options& o) { o.colours = cli::Colours::TrueColour; })},
      {{"--colors=16", "--colors=auto"}, with([](cli::Options&) {})},  // the last one counts
      {{"--no-mouse"}, with([](cli::Options& o) { o.noMouse = true; })},
      {{"--no"}, with([](cli::Options& o) { o.noMouse = true; })},
      {{"--speed=250"}, with([](cli::Options& o) { o.speed = 250; })},
      {{"--speed", "40k"}, with([](cli::Options& o) { o.speed = 40'000; })},
      {{"--speed=3M"}, with([](cli::Options& o) { o.speed = 3'000'000; })},
      {{"--speed=max"}, with([](cli::Options& o) { o.speed = cli::kMaxSpeed; })},
      {{"--speed=18446744073709551615"},
       with([](cli::Options& o) { o.speed = 18'446'744'073'709'551'615u; })},
      {{"--window", "--keys=characters"}, with([](cli::Options& o) {
         o.display = cli::Display::Window;
         o.keys = cli::Keys::Characters;
       })},
      {{"--font", "a.psf", "--screenshot=b.png"}, with([](cli::Options& o) {
         o.font = "a.psf";
         o.screenshot = "b.png";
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
    ASSERT_EQ(r.action, Action::Run) << name << ": " << r.error;
    const cli::Options& o = r.options;
    const cli::Options& e = c.expected;
    EXPECT_EQ(o.colours, e.colours) << name;
    EXPECT_EQ(o.noMouse, e.noMouse) << name;
    EXPECT_EQ(o.speed, e.speed) << name;
    EXPECT_EQ(o.display, e.display) << name;
    EXPECT_EQ(o.keys, e.keys) << name;
    EXPECT_EQ(o.font, e.font) << name;
    EXPECT_EQ(o.screenshot, e.screenshot) << name;
    EXPECT_EQ(o.report, e.report) << name;
    EXPECT_EQ(o.encoding, e.encoding) << name;
  }
}

TEST(CommandLine, EachBadUsageGetsOneLineNamingIt) {
  struct Case {
    Args args;
    std::string message;  // without "damen: " and the hint
  };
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
      {{"--colors=a\nb"},
       "ungültiger Wert 'a\\x0ab' für --colors, erwartet auto, 16, 256 oder truecolor"},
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
      {{"--font="}, "ungültiger Wert '' für --font, erwartet einen Dateinamen"},
      {{"--screenshot="}, "ungültiger Wert '' für --screenshot, erwartet einen Dateinamen"},
      {{"--report", "--encoding=latin1"},
       "ungültiger Wert 'latin1' für --encoding, erwartet utf-8 oder cp437"},
      {{"--encoding=cp437"}, "--encoding gilt nur zusammen mit --report"},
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
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

TEST(CommandLine, ASecondParseStartsAfresh) {
  // getopt keeps its place in globals; a parse must not inherit the last one's.
  ASSERT_EQ(cli::ParseCommandLine(Args{"-hx"}).action, Action::Error);
  EXPECT_EQ(cli::ParseCommandLine(Args{"-x"}).error, "damen: unbekannte Option '-x'" + kHint);
  EXPECT_EQ(cli::ParseCommandLine(Args{"--colors=16"}).action, Action::Run);
}

TEST(CommandLine, ArgvFormReadsFromTheFirstArgument) {
  char name[] = "/usr/bin/damen";
  char version[] = "-V";
  char* argv[] = {name, version, nullptr};
  EXPECT_EQ(cli::ParseCommandLine(2, argv).action, Action::Version);
  EXPECT_EQ(cli::ParseCommandLine(1, argv).action, Action::Run);
}

TEST(CommandLine, HelpNamesEveryOptionAndVersionTheProjectVersion) {
  const std::string help = cli::HelpText();
  for (const char* name :
       {"--help", "--version", "--colors", "--no-mouse", "--speed", "--report", "--encoding"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(help.back(), '\n');
  EXPECT_EQ(cli::VersionText(), "damen " DAMEN_VERSION "\n");
}

}  // namespace
