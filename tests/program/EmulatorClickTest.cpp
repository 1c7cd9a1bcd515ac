// The real program in a real terminal emulator (rxvt-unicode) on a private X server,
// clicked by real X events (xdotool): the emulator's press and release of a click reach
// the program back to back, within one of its passes. Its screen is read back from what
// it wrote, recorded on the way by script(1) between the emulator and the program and
// replayed into libvterm.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/VtermEmulator.h"
#include "tests/window/XServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kBinary = DAMEN_BINARY;
const std::string kDoneText = "100% Prozent berechnet...(Programm mit [ESC] beenden !)";
const std::string kTitle = "damen-click-test";

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

class RxvtUnicode {
 public:
  explicit RxvtUnicode(const xtest::XServer& x) {
    const std::string stem = testing::TempDir() + "damen-click-" + std::to_string(getpid());
    typescript_ = stem + ".typescript";
    pidFile_ = stem + ".pid";
    std::remove(typescript_.c_str());
    std::remove(pidFile_.c_str());
    // The program's own process id, for the end: script(1) waits for it, whatever
    // becomes of the emulator.
    const std::string command =
        "echo $$ >" + pidFile_ + "; exec " + std::string(kBinary) + " --speed max";
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      setenv("DISPLAY", x.Name().c_str(), 1);
      setenv("SHELL", "/bin/sh", 1);
      execlp("urxvt", "urxvt", "-geometry", "80x25", "+sb", "-b", "0", "-title", kTitle.c_str(),
             "-e", "script", "-q", "-f", "-c", command.c_str(), typescript_.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~RxvtUnicode() {
    std::ifstream in(pidFile_);
    pid_t program = -1;
    if (in >> program && program > 0) kill(program, SIGKILL);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(typescript_.c_str());
    std::remove(pidFile_.c_str());
  }
  RxvtUnicode(const RxvtUnicode&) = delete;
  RxvtUnicode& operator=(const RxvtUnicode&) = delete;

  /// The program's screen now: everything it wrote, replayed. Rows in UTF-8.
  std::vector<std::string> Screen() const {
    std::ifstream in(typescript_, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    vterm_replay::Emulator emulator(80, 25);
    emulator.Feed(bytes);
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) {
      std::string text;
      for (int column = 0; column < 80; ++column) {
        const VTermScreenCell cell = emulator.Cell(column, row);
        const std::uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
        char utf8[4];
        int n = 0;
        if (ch < 0x80) {
          utf8[n++] = static_cast<char>(ch);
        } else if (ch < 0x800) {
          utf8[n++] = static_cast<char>(0xC0 | ch >> 6);
          utf8[n++] = static_cast<char>(0x80 | (ch & 0x3F));
        } else {
          utf8[n++] = static_cast<char>(0xE0 | ch >> 12);
          utf8[n++] = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
          utf8[n++] = static_cast<char>(0x80 | (ch & 0x3F));
        }
        text.append(utf8, static_cast<std::size_t>(n));
      }
      rows.push_back(text);
    }
    return rows;
  }

  bool Ended() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ < 0;
  }

 private:
  pid_t pid_ = -1;
  std::string typescript_;
  std::string pidFile_;
};

// The `count` characters of a UTF-8 row from character `from` on.
std::string Columns(const std::string& row, int from, int count) {
  std::size_t at = 0;
  const auto next = [&](std::size_t i) {
    ++i;
    while (i < row.size() && (static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) ++i;
    return i;
  };
  for (int i = 0; i < from && at < row.size(); ++i) at = next(at);
  std::size_t end = at;
  for (int i = 0; i < count && end < row.size(); ++i) end = next(end);
  return row.substr(at, end - at);
}

std::optional<std::pair<int, int>> IndicatorOf(const std::vector<std::string>& screen) {
  const std::string& row = screen[24];
  const auto at = row.find('[');
  int line = 0;
  int column = 0;
  if (at == std::string::npos || std::sscanf(row.c_str() + at, "[%d:%d]", &line, &column) != 2)
    return std::nullopt;
  return std::make_pair(line, column);
}

class EmulatorClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("urxvt") || !Installed("script")) GTEST_SKIP() << "urxvt or script missing";
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    terminal.emplace(x);
    window = x.FindWindow(kTitle, 30000);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitFor([](const auto& s) { return s[0].find(kDoneText) != std::string::npos; },
                        20s))
        << Shown();
  }

  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               std::chrono::milliseconds limit = 5000ms) {
    for (const auto end = Clock::now() + limit; Clock::now() < end;) {
      if (done(terminal->Screen())) return true;
      std::this_thread::sleep_for(30ms);
    }
    return done(terminal->Screen());
  }
  std::string Shown() const {
    std::string all;
    for (const std::string& row : terminal->Screen()) all += row + "\n";
    return all;
  }

  // The pointer to the middle of cell (column, row) of the emulator's window.
  void MoveTo(int column, int row) {
    int wx = 0;
    int wy = 0;
    int width = 0;
    int height = 0;
    x.Geometry(window, wx, wy, width, height);
    x.Xdotool({"mousemove", std::to_string(wx + (2 * column + 1) * width / 160),
               std::to_string(wy + (2 * row + 1) * height / 50)});
    std::this_thread::sleep_for(50ms);
  }
  // The resize mark in the window's bottom-right corner.
  bool CornerAt(int column, int row) {
    return WaitFor([&](const auto& s) { return Columns(s[row], column, 1) == "/"; });
  }

  xtest::XServer x;
  std::optional<RxvtUnicode> terminal;
  unsigned long window = 0;
};

// As in the window: a click on the down arrow scrolls a line and no more; right clicks
// on the title of the window made smaller toggle its zoom, one, a double click (two),
// and one more.
TEST_F(EmulatorClickTest, RxvtUnicodesQuickClicksAreNeverLost) {
  ASSERT_TRUE(WaitFor([](const auto& s) { return IndicatorOf(s) == std::make_pair(0, 0); }))
      << Shown();
  MoveTo(79, 23);
  x.Xdotool({"click", "1"});
  std::optional<std::pair<int, int>> scrolled;
  ASSERT_TRUE(WaitFor([&](const auto& s) {
    scrolled = IndicatorOf(s);
    return scrolled && scrolled != std::make_pair(0, 0);
  })) << "a quick click on the arrow:\n"
      << Shown();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(IndicatorOf(terminal->Screen()), scrolled);
  EXPECT_LE(scrolled->first, 2);

  MoveTo(79, 24);
  x.Xdotool({"mousedown", "1"});
  std::this_thread::sleep_for(100ms);
  for (int step = 1; step <= 5; ++step) MoveTo(79 - 29 * step / 5, 24 - 9 * step / 5);
  x.Xdotool({"mouseup", "1"});
  ASSERT_TRUE(CornerAt(50, 15)) << Shown();

  MoveTo(20, 1);
  x.Xdotool({"click", "3"});
  ASSERT_TRUE(CornerAt(79, 24)) << "a quick click:\n" << Shown();
  std::this_thread::sleep_for(200ms);
  x.Xdotool({"click", "--repeat", "2", "--delay", "1", "3"});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Columns(terminal->Screen()[24], 79, 1), "/") << "a double click is two:\n" << Shown();
  x.Xdotool({"click", "3"});
  EXPECT_TRUE(CornerAt(50, 15)) << Shown();

  x.Xdotool({"key", "Escape"});
  const auto end = Clock::now() + 5s;
  while (!terminal->Ended() && Clock::now() < end) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(terminal->Ended());
}

}  // namespace
