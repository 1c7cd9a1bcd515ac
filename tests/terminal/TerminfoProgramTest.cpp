// The real program reads its terminal's entry itself: a terminal run maps no terminal
// library, a user's own entry gives the keys, and a damaged one is passed over (the
// terminal library crashed on it).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/PtySession.h"
#include "tests/terminal/TicEntries.h"

namespace {

using namespace std::chrono_literals;

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The report's position indicator in the bottom frame: "[line:column]".
std::optional<std::pair<int, int>> Indicator(const pty::PtySession& s) {
  const std::string row = s.Row(24);
  int line = 0;
  int column = 0;
  const auto open = row.find('[');
  if (open == std::string::npos ||
      std::sscanf(row.c_str() + open, "[%d:%d]", &line, &column) != 2) {
    return std::nullopt;
  }
  return std::make_pair(line, column);
}

// Down and Up in sequences no terminal's built-in reading knows, and two extended keys.
constexpr char kEntry[] =
    "damen-keys|keys of its own,\n"
    "\tbce, kcud1=\\E[99~, kcuu1=\\E[98~, kDN5=\\E[1;5B, kUP5=\\E[1;5A,\n";

pty::Options WithEntry(const tic::Entries& entries) {
  pty::Options options;
  options.args = {"--speed", "max"};
  options.term = "damen-keys";
  options.env["TERMINFO"] = entries.Directory().string();
  return options;
}

void ExpectDownAndUp(pty::PtySession& s) {
  ASSERT_TRUE(s.WaitForText("100% Prozent berechnet", 20s)) << s.ScreenText();
  ASSERT_EQ(Indicator(s), std::make_pair(0, 0)) << s.Row(24);
  s.SendBytes("\x1b[99~");
  EXPECT_TRUE(s.WaitFor([&] { return Indicator(s) == std::make_pair(1, 0); }, 2s)) << s.Row(24);
  s.SendBytes("\x1b[98~");
  EXPECT_TRUE(s.WaitFor([&] { return Indicator(s) == std::make_pair(0, 0); }, 2s)) << s.Row(24);
}

void ExpectEndOnEscape(pty::PtySession& s) {
  s.SendKey(pty::Key::Escape);
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
}

TEST(TerminfoProgram, ATerminalRunMapsNoTerminalLibrary) {
  pty::Options options;
  options.args = {"--speed", "max"};
  pty::PtySession s(DAMEN_BINARY, options);
  ASSERT_TRUE(s.WaitForText("100% Prozent berechnet", 20s)) << s.ScreenText();
  const std::string maps = Read("/proc/" + std::to_string(s.Pid()) + "/maps");
  ASSERT_NE(maps.find("libc.so"), std::string::npos) << maps;
  for (const char* library : {"libtinfo", "libncurses"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " mapped:\n" << maps;
  }
  ExpectEndOnEscape(s);
}

TEST(TerminfoProgram, AUsersOwnEntryGivesTheKeys) {
  tic::Entries entries("terminfo-program");
  ASSERT_TRUE(entries.Compile(kEntry));
  pty::PtySession s(DAMEN_BINARY, WithEntry(entries));
  ExpectDownAndUp(s);
  ExpectEndOnEscape(s);
}

TEST(TerminfoProgram, ADamagedEntryLosesWhatIsDamagedAndNothingElse) {
  tic::Entries entries("terminfo-program-damaged");
  ASSERT_TRUE(entries.Compile(kEntry));
  // The last extended name's offset far past the table.
  std::vector<std::uint8_t> bytes = entries.Bytes("damen-keys");
  const tic::Layout layout(bytes);
  ASSERT_EQ(layout.extendedStrings, 2u);
  tic::SetWord(bytes, layout.stringNamesAt + 2, 200);
  tic::WriteBytes(entries.File("damen-keys"), bytes);
  pty::PtySession s(DAMEN_BINARY, WithEntry(entries));
  ExpectDownAndUp(s);
  ExpectEndOnEscape(s);
}

}  // namespace
