// The real program in its window, in a real X server (Xvfb, started per test on a
// display number of its own) with real input events (xdotool through XTEST): what the
// window shows is what the renderer makes of video memory, keys and the mouse reach the
// program, and every way out ends with code 0.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/vga/MouseMapper.h"
#include "hosts/vga/PsfFont.h"
#include "hosts/vga/ScreenScaler.h"
#include "hosts/vga/TextRenderer.h"
#include "hosts/window/FontFile.h"
#include "hosts/window/Icon.h"
#include "hosts/window/PngFile.h"
#include "hosts/window/Screenshot.h"
#include "hosts/window/WindowHost.h"
#include "platform/Cp437.h"
#include "tests/window/XServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pc::window::Image;

constexpr const char* kBinary = DAMEN_BINARY;
const std::string kDoneText = "100% Prozent berechnet...(Programm mit [ESC] beenden !)";
const std::string kTitle = "Lösungen zum 8-Damen-Problem";

// A screen read back from a screenshot: its cells, state and pixels.
struct Shot {
  std::uint8_t cells[4000] = {};
  pc::vga::TextState state;
  Image image;
  std::string Row(int row) const {
    std::string s;
    for (int c = 0; c < 80; ++c) {
      char utf8[3];
      const int n = cp437::EncodeUtf8(cells[(row * 80 + c) * 2], utf8);
      s.append(utf8, static_cast<std::size_t>(n));
    }
    return s;
  }
};

std::optional<Shot> ReadShot(const std::string& path) {
  Shot shot;
  std::string error;
  if (!pc::window::ReadPng(path, shot.image, error)) return std::nullopt;
  for (const auto& [key, text] : shot.image.texts) {
    if (key == pc::window::kScreenKeyword &&
        pc::window::DecodeScreenText(text, shot.cells, shot.state)) {
      return shot;
    }
  }
  return std::nullopt;
}

// The renderer's own pixels for the screen a shot names.
std::vector<std::uint32_t> Rendered(const Shot& shot) {
  std::string error;
  const auto font = pc::window::LoadPsfFont(pc::window::kDefaultFontPath, error);
  auto pixels = std::make_unique<pc::vga::Pixels>();
  if (font) pc::vga::RenderScreen(shot.cells, shot.state, *font, *pixels);
  return std::vector<std::uint32_t>(pixels->begin(), pixels->end());
}

class WindowProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = testing::TempDir() + "/window-program-" + std::to_string(getpid());
    std::filesystem::create_directories(directory);
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  }
  void TearDown() override {
    Kill();
    std::filesystem::remove_all(directory);
  }

  // Ends a program that is still running.
  void Kill() {
    if (program > 0) {
      kill(program, SIGKILL);
      waitpid(program, nullptr, 0);
      program = -1;
    }
  }

  // Starts the program without a terminal (standard input /dev/null, output to files),
  // on our display unless `display` is false.
  // `environment` is set on top ("NAME=value"; "NAME=" unsets).
  void Run(std::vector<std::string> arguments, bool display = true, std::string name = "",
           const std::vector<std::string>& environment = {}) {
    program = fork();
    if (program == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      if (display) {
        setenv("DISPLAY", name.empty() ? x.Name().c_str() : name.c_str(), 1);
      } else {
        unsetenv("DISPLAY");
      }
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
      // No desktop session here: SDL's try at starting a session bus through the X server
      // leaves a buffer of libdbus's to the process end, which LeakSanitizer reports when
      // the start fails.
      setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
      for (const std::string& e : environment) {
        const auto at = e.find('=');
        if (at + 1 == e.size()) {
          unsetenv(e.substr(0, at).c_str());
        } else {
          setenv(e.substr(0, at).c_str(), e.substr(at + 1).c_str(), 1);
        }
      }
      const int in = open("/dev/null", O_RDONLY);
      const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(kBinary)};
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kBinary, argv.data());
      _exit(127);
    }
  }

  // The program's exit code once it ends; -1 when it is still running after `timeout`.
  int Wait(std::chrono::milliseconds timeout = 10000ms) {
    const auto end = Clock::now() + timeout;
    int status = 0;
    while (waitpid(program, &status, WNOHANG) == 0) {
      if (Clock::now() > end) return -1;
      std::this_thread::sleep_for(10ms);
    }
    program = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string File(const std::string& name) const {
    std::ifstream in(directory + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Opens the window (with `more` options) and waits for the search's end; the window is
  // focused.
  void StartAndComplete(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"--window", "--speed", "max"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    Run(arguments);
    window = x.FindWindow("damen");
    ASSERT_NE(window, 0u) << File("stderr.txt");
    ASSERT_EQ(x.Xdotool({"windowfocus", "--sync", std::to_string(window)}), 0);
    const auto end = Clock::now() + 20s;
    for (;;) {
      const auto shot = Screenshot();
      ASSERT_TRUE(shot);
      if (shot->Row(0).find(kDoneText) != std::string::npos) break;
      ASSERT_LT(Clock::now(), end) << "no completion text: " << shot->Row(0);
      std::this_thread::sleep_for(200ms);
    }
  }

  // A screenshot by the screenshot key (Ctrl+F12).
  std::optional<Shot> Screenshot() {
    const auto before = Shots();
    if (x.Xdotool({"key", "ctrl+F12"}) != 0) return std::nullopt;
    const auto end = Clock::now() + 5s;
    while (Clock::now() < end) {
      for (const std::string& name : Shots()) {
        if (std::find(before.begin(), before.end(), name) != before.end()) continue;
        std::this_thread::sleep_for(50ms);  // written whole
        if (auto shot = ReadShot(directory + "/" + name)) {
          std::filesystem::remove(directory + "/" + name);
          return shot;
        }
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  std::vector<std::string> Shots() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory)) {
      if (e.path().extension() == ".png") names.push_back(e.path().filename());
    }
    return names;
  }

  // The position indicator "[line:column]" of the bottom border.
  static std::optional<std::pair<int, int>> Indicator(const Shot& shot) {
    const std::string row = shot.Row(24);
    int line = 0;
    int column = 0;
    const auto at = row.find('[');
    if (at == std::string::npos || std::sscanf(row.c_str() + at, "[%d:%d]", &line, &column) != 2)
      return std::nullopt;
    return std::make_pair(line, column);
  }

  // Where cell (column, row)'s middle is on the X screen.
  std::pair<int, int> CellOnScreen(int column, int row) {
    int wx = 0;
    int wy = 0;
    int width = 0;
    int height = 0;
    x.Geometry(window, wx, wy, width, height);
    const auto v = pc::vga::FitScreen(width, height, pc::vga::Aspect::Exact);
    return {wx + v.x + (column * 9 + 4) * v.width / 720,
            wy + v.y + (row * 16 + 8) * v.height / 400};
  }

  // The lines of one of the program's files.
  std::vector<std::string> Lines(const std::string& name) const {
    std::vector<std::string> lines;
    std::istringstream in(File(name));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Whether the window shows the screen unscaled in the area `v`, as a screenshot shows
  // it; a few frames are tried, since the program blinks its own cursor.
  bool ShowsTheScreenAt(const pc::vga::Viewport& v) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::vector<std::uint32_t> shown = x.Pixels(window, v.x, v.y, v.width, v.height);
      const auto shot = Screenshot();
      if (!shot) return false;
      if (shown == shot->image.pixels) return true;
    }
    return false;
  }

  xtest::XServer x;
  std::string directory;
  pid_t program = -1;
  unsigned long window = 0;
};

// The window shows exactly what the renderer makes of the video memory the screenshot
// names, and the screenshot's pixels are those too.
TEST_F(WindowProgramTest, TheWindowShowsTheRenderersPixels) {
  StartAndComplete();
  bool matched = false;
  for (int attempt = 0; attempt < 20 && !matched; ++attempt) {
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> before = x.Pixels(window, width, height);
    ASSERT_EQ(width, 720);
    ASSERT_EQ(height, 400);
    const auto shot = Screenshot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->image.width, 720);
    ASSERT_EQ(shot->image.height, 400);
    EXPECT_EQ(shot->image.pixels, Rendered(*shot));
    // The program blinks its own cursor, so the window may have changed in between;
    // the same frame must come round.
    matched = before == shot->image.pixels;
  }
  EXPECT_TRUE(matched) << "the window never showed the screenshot's pixels";
  x.Xdotool({"key", "Escape"});
  EXPECT_EQ(Wait(), 0);
}

TEST_F(WindowProgramTest, KeysMoveThePositionIndicator) {
  StartAndComplete();
  auto shot = Screenshot();
  ASSERT_TRUE(shot);
  ASSERT_EQ(Indicator(*shot), std::make_pair(0, 0)) << shot->Row(24);
  x.Xdotool({"key", "Down", "Down", "Down", "End"});
  std::optional<std::pair<int, int>> now;
  const auto end = Clock::now() + 5s;
  while (Clock::now() < end) {
    shot = Screenshot();
    ASSERT_TRUE(shot);
    now = Indicator(*shot);
    if (now && now->first == 3 && now->second > 0) break;
  }
  ASSERT_TRUE(now);
  EXPECT_EQ(now->first, 3) << shot->Row(24);
  EXPECT_GT(now->second, 0) << shot->Row(24);
  x.Xdotool({"key", "Escape"});
  EXPECT_EQ(Wait(), 0);
}

// The keys are the physical keys unless the characters are asked for. Caps Lock types
// nothing, so only as a physical key does it reach the PC, whose layout then lights the
// LED that the window's title shows; the Down after it shows when it has been taken.
TEST_F(WindowProgramTest, KeysArePhysicalUnlessCharactersAreAsked) {
  constexpr std::uint8_t kCapsLockLed = 0x04;
  struct Case {
    std::vector<std::string> options;
    bool physical;
  };
  const Case cases[] = {{{}, true}, {{"--keys", "physical"}, true}, {{"--keys=characters"}, false}};
  for (const Case& c : cases) {
    const std::string name = testing::PrintToString(c.options);
    StartAndComplete(c.options);
    ASSERT_EQ(x.Xdotool({"key", "Caps_Lock", "Down"}), 0);
    std::optional<std::pair<int, int>> now;
    for (const auto end = Clock::now() + 5s; Clock::now() < end && now != std::make_pair(1, 0);) {
      const auto shot = Screenshot();
      ASSERT_TRUE(shot);
      now = Indicator(*shot);
    }
    EXPECT_EQ(now, std::make_pair(1, 0)) << name;
    EXPECT_EQ(x.FindWindow(pc::WindowTitleFor(kCapsLockLed), c.physical ? 5000 : 300) != 0,
              c.physical)
        << name;
    x.Xdotool({"key", "Escape"});
    EXPECT_EQ(Wait(), 0) << name;
  }
}

TEST_F(WindowProgramTest, DraggingTheTitleMovesTheProgramsWindow) {
  StartAndComplete();
  auto shot = Screenshot();
  ASSERT_TRUE(shot);
  ASSERT_NE(shot->Row(1).find(kTitle), std::string::npos) << shot->Row(1);
  const auto [fromX, fromY] = CellOnScreen(30, 1);
  const auto [toX, toY] = CellOnScreen(40, 5);
  x.Xdotool({"mousemove", std::to_string(fromX), std::to_string(fromY)});
  std::this_thread::sleep_for(100ms);
  x.Xdotool({"mousedown", "1"});
  std::this_thread::sleep_for(100ms);
  for (int step = 1; step <= 5; ++step) {
    x.Xdotool({"mousemove", std::to_string(fromX + (toX - fromX) * step / 5),
               std::to_string(fromY + (toY - fromY) * step / 5)});
    std::this_thread::sleep_for(50ms);
  }
  x.Xdotool({"mouseup", "1"});
  const auto end = Clock::now() + 5s;
  while (Clock::now() < end) {
    shot = Screenshot();
    ASSERT_TRUE(shot);
    if (shot->Row(5).find(kTitle) != std::string::npos) break;
  }
  EXPECT_NE(shot->Row(5).find(kTitle), std::string::npos) << shot->Row(5);
  EXPECT_EQ(shot->Row(1).find(kTitle), std::string::npos) << shot->Row(1);
  x.Xdotool({"key", "Escape"});
  EXPECT_EQ(Wait(), 0);
}

// xdotool's click sends the press and the release back to back, within one pass of the
// program's: each counts all the same, and a double click is two. A click on the down
// arrow scrolls a line and no more (a release held for good would keep it scrolling).
// Right clicks on the title toggle the zoom of the window made smaller first, so the
// resize mark in its corner tells how many clicks arrived: one zooms, a double click
// zooms out and in again, one more restores.
TEST_F(WindowProgramTest, QuickClicksAreNeverLost) {
  StartAndComplete();
  const auto moveTo = [&](int column, int row) {
    const auto [px, py] = CellOnScreen(column, row);
    x.Xdotool({"mousemove", std::to_string(px), std::to_string(py)});
    std::this_thread::sleep_for(50ms);
  };
  // Where the resize mark stands: the window's bottom-right corner.
  const auto cornerAt = [](const Shot& shot, int column, int row) {
    return shot.cells[(row * 80 + column) * 2] == '/';
  };
  const auto waitCorner = [&](int column, int row) {
    std::optional<Shot> shot;
    for (const auto end = Clock::now() + 5s; Clock::now() < end;) {
      shot = Screenshot();
      if (shot && cornerAt(*shot, column, row)) return true;
    }
    ADD_FAILURE() << "no corner at " << column << "," << row << "\n"
                  << (shot ? shot->Row(row) : std::string("no screenshot"));
    return false;
  };
  moveTo(79, 23);
  x.Xdotool({"click", "1"});
  std::optional<std::pair<int, int>> scrolled;
  for (const auto end = Clock::now() + 5s; Clock::now() < end && !scrolled;) {
    const auto shot = Screenshot();
    ASSERT_TRUE(shot);
    if (Indicator(*shot) != std::make_pair(0, 0)) scrolled = Indicator(*shot);
  }
  ASSERT_TRUE(scrolled) << "a quick click on the arrow";
  std::this_thread::sleep_for(500ms);
  auto later = Screenshot();
  ASSERT_TRUE(later);
  EXPECT_EQ(Indicator(*later), scrolled);
  EXPECT_LE(scrolled->first, 2);  // a line for each pass that saw the button down

  moveTo(79, 24);
  x.Xdotool({"mousedown", "1"});
  std::this_thread::sleep_for(100ms);
  for (int step = 1; step <= 5; ++step) moveTo(79 - 29 * step / 5, 24 - 9 * step / 5);
  x.Xdotool({"mouseup", "1"});
  ASSERT_TRUE(waitCorner(50, 15));

  moveTo(20, 1);
  x.Xdotool({"click", "3"});
  ASSERT_TRUE(waitCorner(79, 24)) << "a quick click";
  std::this_thread::sleep_for(200ms);
  x.Xdotool({"click", "--repeat", "2", "--delay", "1", "3"});
  std::this_thread::sleep_for(300ms);
  const auto shot = Screenshot();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(cornerAt(*shot, 79, 24)) << "a double click is two: " << shot->Row(15);
  x.Xdotool({"click", "3"});
  EXPECT_TRUE(waitCorner(50, 15));
  x.Xdotool({"key", "Escape"});
  EXPECT_EQ(Wait(), 0);
}

TEST_F(WindowProgramTest, ClosingTheWindowEndsWithCodeZero) {
  StartAndComplete();
  x.RequestClose(window);
  EXPECT_EQ(Wait(), 0) << File("stderr.txt");
  // Nothing but the screenshots' lines.
  std::istringstream lines(File("stderr.txt"));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("damen: Bildschirmfoto damen-", 0), 0u) << line;
  }
}

TEST_F(WindowProgramTest, TheScreenshotOptionWritesTheFinishedScreenAndEnds) {
  Run({"--window", "--speed", "max", "--screenshot", "done.png"});
  ASSERT_EQ(Wait(30000ms), 0) << File("stderr.txt");
  const auto shot = ReadShot(directory + "/done.png");
  ASSERT_TRUE(shot);
  EXPECT_NE(shot->Row(0).find(kDoneText), std::string::npos) << shot->Row(0);
  EXPECT_EQ(shot->image.pixels, Rendered(*shot));
}

// --aspect 4:3 reaches the window: it opens 4:3 (720×540 on this display), and shows the
// screen through the sharp scaler, the pixels of the screenshot scaled.
TEST_F(WindowProgramTest, AspectFourThreeStretchesThePicture) {
  StartAndComplete({"--aspect", "4:3"});
  int wx = 0, wy = 0, width = 0, height = 0;
  ASSERT_TRUE(x.Geometry(window, wx, wy, width, height));
  ASSERT_EQ(std::make_pair(width, height), std::make_pair(720, 540));
  int minWidth = 0, minHeight = 0;
  ASSERT_TRUE(x.MinimumSize(window, minWidth, minHeight));
  EXPECT_EQ(std::make_pair(minWidth, minHeight), std::make_pair(720, 540));
  pc::vga::ScreenScaler scaler;
  scaler.SetSize(720, 540);
  bool matched = false;
  for (int attempt = 0; attempt < 20 && !matched; ++attempt) {
    const std::vector<std::uint32_t> shown = x.Pixels(window, 0, 0, 720, 540);
    const auto shot = Screenshot();
    ASSERT_TRUE(shot);
    pc::vga::Pixels screen;
    std::copy(shot->image.pixels.begin(), shot->image.pixels.end(), screen.begin());
    std::vector<std::uint32_t> expected(720 * 540);
    scaler.Scale(screen, {0, 0, 720, 400}, expected.data(), 720);
    matched = shown == expected;
  }
  EXPECT_TRUE(matched) << "the window never showed the screen scaled to 4:3";
  x.Xdotool({"key", "Escape"});
  EXPECT_EQ(Wait(), 0);
}

// Ctrl+C is the Pause key with either Ctrl key, in either mode: the running search ends at
// once, with code 0 (the end signals are what ends by a signal). The keys go in through
// XTEST one by one: xdotool presses the left Ctrl along with the right one.
TEST_F(WindowProgramTest, CtrlCEndsTheSearchWithEitherCtrlKey) {
  for (const char* keys : {"physical", "characters"}) {
    for (const char* ctrl : {"Control_L", "Control_R"}) {
      SCOPED_TRACE(std::string(keys) + " " + ctrl);
      Run({"--window", "--keys", keys});  // at the search's own pace
      window = x.FindWindow("damen");
      ASSERT_NE(window, 0u) << File("stderr.txt");
      ASSERT_EQ(x.Xdotool({"windowfocus", "--sync", std::to_string(window)}), 0);
      x.FakeKey(ctrl, true);
      x.FakeKey("c", true);
      x.FakeKey("c", false);
      x.FakeKey(ctrl, false);
      EXPECT_EQ(Wait(5000ms), 0);
      Kill();
    }
  }
}

// --screenshot writes into what it names: through a link to the link's target, into a
// device (which a failing device makes one line and code 1, the device left as it is).
TEST_F(WindowProgramTest, TheScreenshotOptionWritesIntoWhatItNames) {
  std::filesystem::create_directories(directory + "/shots");
  std::filesystem::create_symlink("shots/target.png", directory + "/link.png");
  Run({"--window", "--speed", "max", "--screenshot", "link.png"});
  EXPECT_EQ(Wait(30000ms), 0) << File("stderr.txt");
  EXPECT_TRUE(std::filesystem::is_symlink(directory + "/link.png"));
  EXPECT_TRUE(ReadShot(directory + "/shots/target.png"));
  // Root could replace /dev/full itself: it gets a device of its own here.
  std::string full = "/dev/full";
  if (geteuid() == 0) {
    full = directory + "/full";
    ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  }
  Run({"--window", "--speed", "max", "--screenshot", full});
  EXPECT_EQ(Wait(30000ms), 1);
  EXPECT_EQ(File("stderr.txt"), "damen: '" + full + "': No space left on device\n");
  // A FIFO whose reader goes away after a few bytes (its buffer made small, so that the
  // writer is still at it): a failed write in one line, not death by SIGPIPE.
  const std::string fifo = directory + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // not the program's
  ASSERT_GE(reader, 0);
  ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  Run({"--window", "--speed", "max", "--screenshot", "fifo"});
  char bytes[16];
  ssize_t got = 0;
  for (const auto end = Clock::now() + 30s; Clock::now() < end && got <= 0;) {
    got = read(reader, bytes, sizeof bytes);
    if (got <= 0) std::this_thread::sleep_for(10ms);
  }
  EXPECT_GT(got, 0);
  close(reader);
  EXPECT_EQ(Wait(30000ms), 1);
  EXPECT_EQ(File("stderr.txt"), "damen: 'fifo': Broken pipe\n");
  // A long name is said whole, however long the line.
  std::string deep = "/nonexistent";
  for (int i = 0; i < 6; ++i) deep += "/" + std::string(100, 'd');
  deep += "/x.png";
  Run({"--window", "--speed", "max", "--screenshot", deep});
  EXPECT_EQ(Wait(30000ms), 1);
  EXPECT_EQ(File("stderr.txt"), "damen: '" + deep + "': No such file or directory\n");
  struct stat st {};
  ASSERT_EQ(lstat(full.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// SIGTERM and SIGINT end the program by the signal, as in a terminal: a script that asked
// for a screenshot sees that it got none, rather than code 0.
TEST_F(WindowProgramTest, EndSignalsEndTheProgramByTheSignal) {
  for (const int signal : {SIGTERM, SIGINT}) {
    Run({"--window", "--screenshot", "x.png"});  // at the search's own pace: 17 s
    window = x.FindWindow("damen");
    ASSERT_NE(window, 0u) << File("stderr.txt");
    kill(program, signal);
    EXPECT_EQ(Wait(), 128 + signal) << "signal " << signal;
    EXPECT_EQ(File("stderr.txt"), "");
    EXPECT_FALSE(std::filesystem::exists(directory + "/x.png"));
  }
}

// Alt+Return without a window manager (Xvfb has none): the window is laid over the whole
// display, the screen in its middle, and comes back as it was; a window taller than the
// display first (which once ended the program with an X error from the window thread).
TEST_F(WindowProgramTest, FullScreenWithoutAWindowManagerCoversTheDisplay) {
  StartAndComplete();
  const std::string id = std::to_string(window);
  ASSERT_EQ(x.Xdotool({"windowsize", "--sync", id, "720", "3000"}), 0);
  int wx = 0, wy = 0, width = 0, height = 0;
  ASSERT_TRUE(x.Geometry(window, wx, wy, width, height));
  ASSERT_EQ(height, 3000);
  const int startX = wx, startY = wy;
  x.Xdotool({"key", "alt+Return"});
  const auto end = Clock::now() + 5s;
  while (Clock::now() < end && !(width == 1280 && height == 1024)) {
    std::this_thread::sleep_for(20ms);
    x.Geometry(window, wx, wy, width, height);
  }
  EXPECT_EQ(std::make_pair(wx, wy), std::make_pair(0, 0));
  ASSERT_EQ(std::make_pair(width, height), std::make_pair(1280, 1024));
  EXPECT_TRUE(ShowsTheScreenAt(pc::vga::FitScreen(1280, 1024, pc::vga::Aspect::Exact)));
  x.Xdotool({"key", "alt+Return"});
  const auto back = Clock::now() + 5s;
  while (Clock::now() < back && height != 3000) {
    std::this_thread::sleep_for(20ms);
    x.Geometry(window, wx, wy, width, height);
  }
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(720, 3000));
  EXPECT_EQ(std::make_pair(wx, wy), std::make_pair(startX, startY));
  // The tall window's middle is off the display, where X keeps no pixels: at its first
  // size again, the screen is there.
  ASSERT_EQ(x.Xdotool({"windowsize", "--sync", id, "720", "400"}), 0);
  EXPECT_TRUE(ShowsTheScreenAt(pc::vga::Viewport{}));
  x.Xdotool({"key", "Escape"});
  EXPECT_EQ(Wait(), 0);
  EXPECT_EQ(File("stderr.txt").find("X Error"), std::string::npos) << File("stderr.txt");
}

// Another client takes the window or the connection away: the program ends through its
// own end, with one line and code 1, not with Xlib's lines and exit() on the window thread.
TEST_F(WindowProgramTest, LosingTheWindowOrTheDisplayIsOneLineAndCodeOne) {
  struct Case {
    const char* name;
    void (xtest::XServer::*what)(unsigned long);
    std::string line;
  };
  const Case cases[] = {
      {"destroyed", &xtest::XServer::DestroyWindow, "damen: Fenster: das Fenster wurde geschlossen"},
      {"connection closed", &xtest::XServer::KillClient,
       "damen: Fenster: die Verbindung zur Anzeige " + x.Name() + " ist abgerissen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAndComplete();
    (x.*c.what)(window);
    EXPECT_EQ(Wait(3000ms), 1);
    Kill();
    std::vector<std::string> lines = Lines("stderr.txt");
    std::erase_if(lines, [](const std::string& l) { return l.rfind("damen: Bildschirmfoto", 0) == 0; });
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
  }
}

// The window runs the search at the pace the command line sets, as the terminal does:
// 8^8 placements at 8M a second take 2.1 s, where the search at full speed is over in a
// fraction of that. The end's screenshot waits 0.3 s after the search's end is shown.
TEST_F(WindowProgramTest, TheSearchKeepsThePaceInTheWindowToo) {
  const auto start = Clock::now();
  Run({"--window", "--speed", "8M", "--screenshot", "paced.png"});
  ASSERT_EQ(Wait(30000ms), 0) << File("stderr.txt");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double search = 16'777'216.0 / 8'000'000;
  EXPECT_GT(seconds, search + 0.3) << "the search ran faster than its pace";
  EXPECT_LT(seconds, search * 1.1 + 1.5);
  EXPECT_TRUE(ReadShot(directory + "/paced.png"));
}

// No terminal, but a display: the window, as from a desktop menu. Neither: the line.
TEST_F(WindowProgramTest, WithoutATerminalTheDisplayDecides) {
  Run({"--speed", "max", "--screenshot", "auto.png"});
  EXPECT_EQ(Wait(30000ms), 0) << File("stderr.txt");
  EXPECT_TRUE(ReadShot(directory + "/auto.png"));
  Run({}, false);
  EXPECT_EQ(Wait(), 0);
  EXPECT_EQ(File("stdout.txt"), "Es ist keine Maus installiert !!!\n");
}

// A display that is not there: one line and code 1, not a window nobody sees.
// Whatever SDL and the libraries it tries say in English stays unseen: the user gets the
// program's one line (Wayland's client library complains of XDG_RUNTIME_DIR on its own).
TEST_F(WindowProgramTest, AnUnreachableDisplayIsOneLineAndCodeOne) {
  struct Case {
    std::string display;
    std::vector<std::string> environment;
    std::string line;
  };
  const Case cases[] = {
      {":999", {}, "damen: Fenster: keine grafische Anzeige erreichbar (DISPLAY=:999)"},
      {":999",
       {"WAYLAND_DISPLAY=wayland-none", "XDG_RUNTIME_DIR="},
       "damen: Fenster: keine grafische Anzeige erreichbar (DISPLAY=:999, "
       "WAYLAND_DISPLAY=wayland-none)"},
      {":999",
       {"SDL_VIDEODRIVER=wayland", "WAYLAND_DISPLAY=wayland-none", "XDG_RUNTIME_DIR="},
       "damen: Fenster: wayland not available"},
  };
  for (const Case& c : cases) {
    Run({"--window"}, true, c.display, c.environment);
    EXPECT_EQ(Wait(), 1);
    EXPECT_EQ(File("stderr.txt"), c.line + "\n");
  }
}

// The window as the desktop sees it: its title (in the desktop's property and in the
// legacy one, each in its own encoding), the Num Lock LED added to it, its icon (the
// program's board), and its smallest size, one whole screen.
TEST_F(WindowProgramTest, TheWindowNamesTheProgramAndShowsItsIcon) {
  StartAndComplete();
  std::string type;
  EXPECT_EQ(x.Property(window, "_NET_WM_NAME", &type), "damen – 8-Damen-Problem");
  EXPECT_EQ(type, "UTF8_STRING");
  EXPECT_EQ(x.Property(window, "WM_NAME", &type), "damen - 8-Damen-Problem");
  EXPECT_EQ(type, "STRING");  // Latin-1
  x.Xdotool({"key", "Num_Lock"});
  const auto end = Clock::now() + 5s;
  while (Clock::now() < end && x.Property(window, "WM_NAME").find("Num") == std::string::npos) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(x.Property(window, "_NET_WM_NAME"), "damen – 8-Damen-Problem · Num");
  EXPECT_EQ(x.Property(window, "WM_NAME"), "damen - 8-Damen-Problem \xB7 Num");
  x.Xdotool({"key", "Num_Lock"});
  const std::vector<unsigned long> icon = x.Property32(window, "_NET_WM_ICON");
  ASSERT_GE(icon.size(), 2u);
  ASSERT_EQ(icon[0], 64u);
  ASSERT_EQ(icon[1], 64u);
  const std::vector<std::uint32_t> drawn = pc::window::IconPixels(64);
  ASSERT_EQ(icon.size(), 2 + drawn.size());
  const auto differ = std::mismatch(drawn.begin(), drawn.end(), icon.begin() + 2);
  EXPECT_EQ(differ.first, drawn.end())
      << "pixel " << (differ.first - drawn.begin()) << ": " << std::hex << *differ.first << " shown as "
      << *differ.second;
  int width = 0;
  int height = 0;
  ASSERT_TRUE(x.MinimumSize(window, width, height));
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(720, 400));
  x.Xdotool({"key", "Escape"});
  EXPECT_EQ(Wait(), 0);
}

TEST_F(WindowProgramTest, NoMouseInTheWindowToo) {
  Run({"--window", "--no-mouse"});
  EXPECT_EQ(Wait(), 0);
  EXPECT_EQ(File("stdout.txt"), "Es ist keine Maus installiert !!!\n");
}

// A font that cannot be had: one line naming it as the command line names values, code
// 1, and no window. A FIFO with nobody writing to it is refused, not waited on.
TEST_F(WindowProgramTest, AFontThatCannotBeHadIsOneLineAndCodeOne) {
  ASSERT_EQ(mkfifo((directory + "/fifo").c_str(), 0600), 0);
  std::ofstream(directory + "/zeile\nneu\x1b[2J.psf") << "no font";
  struct Case {
    std::string font;
    std::string line;
  };
  const Case cases[] = {
      {"/nonexistent/font.psf", "damen: Schrift '/nonexistent/font.psf': No such file or directory"},
      {"fifo", "damen: Schrift 'fifo': keine gewöhnliche Datei"},
      {"zeile\nneu\x1b[2J.psf",
       "damen: Schrift 'zeile\\x0aneu\\x1b[2J.psf': keine PSF-Schriftdatei"},
  };
  for (const Case& c : cases) {
    Run({"--window", "--font", c.font});
    EXPECT_EQ(Wait(5000ms), 1) << c.font;
    Kill();
    EXPECT_EQ(File("stderr.txt"), c.line + "\n");
  }
  EXPECT_EQ(x.FindWindow("damen", 300), 0u);
}

}  // namespace
