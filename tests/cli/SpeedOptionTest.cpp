// --speed: the machine's pace in placements a second, with k and M, or max; anything
// else is an error of one line, before the program starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

// Runs argument lists through cli::ParseCommandLine and checks the speed, or the exact German
// error, that comes back. Accepted values must give Action::Run and a number, refused ones
// Action::Error and a message. The help text is checked separately for the same option and its
// default.
TEST(SpeedOption, ReadsNumbersWithTheirUnitsAndMax) {
  struct Case {
    std::vector<std::string> arguments;
    std::uint64_t speed;
  };
  // The largest plain number is 2^64 - 1. With k, 18446744073709 is the last that fits: times 1000
  // it ends in 709,000, below the limit's 709,551,615.
  const Case cases[] = {
      {{}, cli::kDefaultSpeed},
      {{"--speed", "max"}, cli::kMaxSpeed},
      {{"--speed=max"}, cli::kMaxSpeed},
      {{"--speed", "1"}, 1},
      {{"--speed", "250k"}, 250'000},
      {{"--speed", "1M"}, 1'000'000},
      {{"--speed=3M"}, 3'000'000},
      {{"--speed", "18446744073709551615"}, 18'446'744'073'709'551'615u},
      {{"--speed", "18446744073709k"}, 18'446'744'073'709'000u},
      {{"--speed", "1k", "--speed", "2k"}, 2'000},  // the last one counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const cli::ParseResult result = cli::ParseCommandLine(c.arguments);
    ASSERT_EQ(result.action, cli::Action::Run) << result.error;
    EXPECT_EQ(result.options.speed, c.speed);
  }
  // The table compares with the constants by name, so their values are pinned here. Since max is
  // stored as 0, a typed 0 has to be refused or it would mean max.
  EXPECT_EQ(cli::kDefaultSpeed, 1'000'000u);
  EXPECT_EQ(cli::kMaxSpeed, 0u);
}

TEST(SpeedOption, RefusesWhatIsNoSpeed) {
  const std::string expected =
      ", erwartet eine Zahl größer als 0, auch mit k oder M, oder max (Hilfe: damen --help)";
  struct Case {
    const char* value;
    std::string error;
  };
  // The last three rows overflow 64 bits and get a message of their own, without the shared
  // ending. In the k and M rows the digits alone would fit; only the multiplication goes past the
  // limit, with 18446744073709552k by 385.
  const Case cases[] = {
      {"0", "damen: ungültiger Wert '0' für --speed" + expected},
      {"0k", "damen: ungültiger Wert '0k' für --speed" + expected},
      {"-3", "damen: ungültiger Wert '-3' für --speed" + expected},
      {"+3", "damen: ungültiger Wert '+3' für --speed" + expected},
      {"fast", "damen: ungültiger Wert 'fast' für --speed" + expected},
      {"", "damen: ungültiger Wert '' für --speed" + expected},
      {"1.5M", "damen: ungültiger Wert '1.5M' für --speed" + expected},
      {"2m", "damen: ungültiger Wert '2m' für --speed" + expected},
      {"2K", "damen: ungültiger Wert '2K' für --speed" + expected},
      {"3 ", "damen: ungültiger Wert '3 ' für --speed" + expected},
      {"MAX", "damen: ungültiger Wert 'MAX' für --speed" + expected},
      {"18446744073709551616",
       "damen: Wert '18446744073709551616' für --speed ist zu groß (Hilfe: damen --help)"},
      {"18446744073709552k",
       "damen: Wert '18446744073709552k' für --speed ist zu groß (Hilfe: damen --help)"},
      {"18446744073710M",
       "damen: Wert '18446744073710M' für --speed ist zu groß (Hilfe: damen --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const cli::ParseResult result = cli::ParseCommandLine({"--speed", c.value});
    EXPECT_EQ(result.action, cli::Action::Error);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
  // A missing value is told apart from an empty one, which the table expects to be reported as
  // invalid.
  const cli::ParseResult missing = cli::ParseCommandLine({"--speed"});
  EXPECT_EQ(missing.action, cli::Action::Error);
  EXPECT_EQ(missing.error, "damen: Option --speed braucht einen Wert (Hilfe: damen --help)");
}

TEST(SpeedOption, IsInTheHelpWithItsDefault) {
  const std::string help = cli::HelpText();
  EXPECT_NE(help.find("--speed N"), std::string::npos);
  // The text is a literal, so a new kDefaultSpeed needs the help and this line changed too.
  EXPECT_NE(help.find("Vorgabe 1M"), std::string::npos);
  EXPECT_NE(help.find("max: ohne Grenze"), std::string::npos);
}

}  // namespace
