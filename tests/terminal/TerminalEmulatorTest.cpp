// The terminal host inside real terminal emulators (xterm, rxvt-unicode, st, mlterm,
// pterm, qterminal) on a private X server, driven by real X key and mouse events: what
// each terminal sends for its keys and mouse, decoded through its own terminfo entry,
// reaches the machine as the PC's scan codes and mouse buttons, and each terminal's own
// ways (its answer to the start-up query, the mouse modes it takes, a menu that takes a
// release) are met. host_demo logs what it receives (HOST_DEMO_LOG).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kDemo = HOST_DEMO_PATH;

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// `quiet`: standard error to /dev/null (st reports every mode it does not know there).
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            bool quiet = false) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (quiet) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
    }
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

bool WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// An X server of its own: Xvfb picks a free display number and tells it.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp"},
                 {});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!WaitExit(pid_, 5000ms)) kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// host_demo in a terminal emulator's window, and xdotool to type and click into it.
class Emulator {
 public:
  // `shellAfter`: the demo runs under a shell that, once it has ended, reads what the
  // terminal sends next for a while, as the user's shell would (Afterwards()).
  Emulator(const XServer& x, const std::vector<std::string>& command, bool shellAfter = false)
      : display_(x.Display()) {
    log_ = testing::TempDir() + "host_demo_log_" + std::to_string(getpid()) + "_" +
           std::to_string(counter_++);
    Remove();
    std::vector<std::string> args = command;
    if (shellAfter) {
      args.insert(args.end(),
                  {"sh", "-c",
                   "\"$0\"; date +%s%N >\"$1.ended\"; stty raw -echo; "
                   "timeout --foreground 2 dd bs=1 count=64 of=\"$1.after\" status=none",
                   kDemo, log_});
    } else {
      args.push_back(kDemo);
    }
    args_ = args;
    pid_ = Spawn(args_, {"DISPLAY=" + display_, "HOST_DEMO_LOG=" + log_}, true);
  }
  ~Emulator() {
    if (pid_ > 0 && !WaitExit(pid_, 3000ms)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    Remove();
  }

  // The window is there and the demo takes keys: an A key typed comes back.
  bool Ready() {
    // A loaded two-core machine under the sanitizers is slow to map the window. A
    // terminal that gave up before its window came (xterm, now and then, while other X
    // servers come and go on the machine) is started once more.
    bool exited = false;
    for (int start = 0; start < 2; ++start) {
      if (exited) {
        std::printf("%s ended before its window came; started again\n", args_[0].c_str());
        pid_ = Spawn(args_, {"DISPLAY=" + display_, "HOST_DEMO_LOG=" + log_}, true);
      }
      exited = false;
      const bool mapped = WaitUntil(
          [&] {
            window_ = Output("search --onlyvisible --pid " + std::to_string(pid_));
            exited = waitpid(pid_, nullptr, WNOHANG) == pid_;
            return !window_.empty() || exited;
          },
          30000ms);
      if (mapped && !exited) break;
      if (!exited) return false;
    }
    if (exited) pid_ = -1;  // reaped: nothing left to wait for or kill
    if (exited || window_.empty()) return false;
    window_ = window_.substr(0, window_.find('\n'));
    Xdotool("windowfocus --sync " + window_);
    bool typed = false;
    for (int attempt = 0; attempt < 20 && !typed; ++attempt) {
      Xdotool("key a");
      typed = WaitUntil([&] { return Log().find("K 1E\nK 9E\n") != std::string::npos; }, 1000ms);
    }
    // Until any A typed twice has come through too.
    for (std::size_t size = 0; size != Log().size();) {
      size = Log().size();
      std::this_thread::sleep_for(300ms);
    }
    return typed;
  }

  // Runs xdotool on this display; "$W" stands for the window.
  void Xdotool(std::string arguments) {
    for (std::size_t at; (at = arguments.find("$W")) != std::string::npos;)
      arguments.replace(at, 2, window_);
    std::system(("DISPLAY=" + display_ + " xdotool " + arguments + " >/dev/null 2>&1").c_str());
  }

  std::string Log() const { return ReadFile(log_); }

  // How long the host took to start, its wait for the terminal's answers included.
  int StartMs() const {
    unsigned ms = 0;
    return std::sscanf(Log().c_str(), "S %x", &ms) == 1 ? static_cast<int>(ms) : -1;
  }

  // With `shellAfter`: when the demo had ended (the wall clock), once it has.
  std::optional<std::chrono::system_clock::time_point> Ended() {
    long long ns = 0;
    const std::string stamp = ReadFile(log_ + ".ended");
    if (std::sscanf(stamp.c_str(), "%lld", &ns) != 1) return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(ns)));
  }
  // With `shellAfter`: what the shell got after the demo's end, once the terminal has
  // closed.
  std::string Afterwards() {
    if (WaitExit(pid_, 5000ms)) pid_ = -1;
    return ReadFile(log_ + ".after");
  }

  // The log lines of one kind ('K' or 'M') that arrive after `action`, once `count` have
  // (or after a while).
  std::vector<std::string> After(const std::function<void()>& action, char kind,
                                 std::size_t count) {
    const std::size_t before = Log().size();
    action();
    std::vector<std::string> lines;
    WaitUntil(
        [&] {
          lines.clear();
          std::istringstream in(Log().substr(before));
          for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] == kind) lines.push_back(line.substr(2));
          }
          return lines.size() >= count;
        },
        2000ms);
    return lines;
  }

 private:
  std::string Output(const std::string& arguments) {
    std::string out;
    FILE* p =
        popen(("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
    return out;
  }

  void Remove() const {
    for (const char* suffix : {"", ".ended", ".after"}) std::remove((log_ + suffix).c_str());
  }

  static inline int counter_ = 0;
  std::string display_;
  std::vector<std::string> args_;
  std::string log_;
  std::string window_;
  pid_t pid_ = -1;
};

std::vector<std::string> Split(const std::string& codes) {
  std::vector<std::string> out;
  std::istringstream in(codes);
  for (std::string code; in >> code;) out.push_back(code);
  return out;
}

struct KeyCase {
  const char* key;    // xdotool's name
  const char* codes;  // the scan codes the machine gets
};

// Keys whose sequences differ between terminals; played without the keyboard protocol,
// each is a whole stroke with its modifier keys around it.
const KeyCase kKeys[] = {
    {"Home", "E0 47 E0 C7"},
    {"End", "E0 4F E0 CF"},
    {"Up", "E0 48 E0 C8"},
    {"Insert", "E0 52 E0 D2"},
    {"Delete", "E0 53 E0 D3"},
    {"Prior", "E0 49 E0 C9"},
    {"Next", "E0 51 E0 D1"},
    {"shift+Home", "2A E0 47 E0 C7 AA"},
    {"ctrl+End", "1D E0 4F E0 CF 9D"},
    {"shift+End", "2A E0 4F E0 CF AA"},
    {"shift+Up", "2A E0 48 E0 C8 AA"},
    {"ctrl+Up", "1D E0 48 E0 C8 9D"},
    {"shift+Left", "2A E0 4B E0 CB AA"},
    {"ctrl+Right", "1D E0 4D E0 CD 9D"},
    {"shift+Delete", "2A E0 53 E0 D3 AA"},
    {"ctrl+Delete", "1D E0 53 E0 D3 9D"},
    {"ctrl+Prior", "1D E0 49 E0 C9 9D"},
};

// st takes Ctrl+Shift with Home, Prior and Next for its font size.
const KeyCase kRxvtKeys[] = {
    {"ctrl+shift+Home", "1D 2A E0 47 E0 C7 AA 9D"},
    {"ctrl+shift+Delete", "1D 2A E0 53 E0 D3 AA 9D"},
};

void ExpectKeys(const char* program, const std::vector<std::string>& command,
                std::vector<KeyCase> keys) {
  if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
  XServer x;
  ASSERT_FALSE(x.Display().empty());
  Emulator terminal(x, command);
  ASSERT_TRUE(terminal.Ready()) << terminal.Log();
  keys.insert(keys.begin(), std::begin(kKeys), std::end(kKeys));
  for (const KeyCase& k : keys) {
    const std::vector<std::string> expected = Split(k.codes);
    const std::vector<std::string> got = terminal.After(
        [&] { terminal.Xdotool(std::string("key ") + k.key); }, 'K', expected.size());
    EXPECT_EQ(got, expected) << program << ": " << k.key;
  }
  terminal.Xdotool("key q");
}

// How the tests start each terminal: 80×25 where it takes a size, the demo after "-e".
const std::vector<std::string> kXterm = {"xterm", "-geometry", "80x25", "-e"};
const std::vector<std::string> kUrxvt = {"urxvt", "-geometry", "80x25", "-e"};
const std::vector<std::string> kSt = {"st", "-g", "80x25", "-e"};
const std::vector<std::string> kMlterm = {"mlterm", "-g", "80x25", "-e"};
const std::vector<std::string> kPterm = {"pterm", "-geometry", "80x25", "-e"};
const std::vector<std::string> kQterminal = {"qterminal", "-e"};

TEST(TerminalEmulator, XtermsKeys) {
  ExpectKeys("xterm", kXterm, {std::begin(kRxvtKeys), std::end(kRxvtKeys)});
}

TEST(TerminalEmulator, RxvtUnicodesKeys) {
  ExpectKeys("urxvt", kUrxvt, {std::begin(kRxvtKeys), std::end(kRxvtKeys)});
}

TEST(TerminalEmulator, StsKeys) {
  ExpectKeys("st", kSt, {});
}

// xterm and mlterm answer the device attributes query with a dozen parameters (12, 11):
// the answer still ends the host's wait at start (and so the end asks again and drops
// what was on its way). Unrecognised, every start took the whole wait for a terminal
// that answers nothing.
TEST(TerminalEmulator, ALongDeviceAttributesAnswerEndsTheStartUpWait) {
  constexpr int kQueryTimeoutMs = 100;  // the host's wait for a terminal that answers nothing
  XServer x;
  ASSERT_FALSE(x.Display().empty());
  int tried = 0;
  for (const auto& command : {kXterm, kMlterm}) {
    if (!Installed(command[0])) continue;
    ++tried;
    Emulator terminal(x, command);
    ASSERT_TRUE(terminal.Ready()) << command[0] << ": " << terminal.Log();
    std::printf("%s: the host started in %d ms\n", command[0].c_str(), terminal.StartMs());
    EXPECT_GE(terminal.StartMs(), 0) << command[0];
    EXPECT_LT(terminal.StartMs(), kQueryTimeoutMs) << command[0] << ": the answer was not seen";
    terminal.Xdotool("key q");
  }
  if (tried == 0) GTEST_SKIP() << "neither xterm nor mlterm is installed";
}

// The buttons the driver reports last after each action ("x y buttons"), "none" when no
// mouse event came.
std::string ButtonsAfter(Emulator& terminal, const std::string& action) {
  const std::vector<std::string> lines = terminal.After([&] { terminal.Xdotool(action); }, 'M', 1);
  return lines.empty() ? std::string("none") : lines.back().substr(10);
}

// Terminals that report all motion: moves, clicks, a drag with the right button.
TEST(TerminalEmulator, MouseAfterAClick) {
  XServer x;
  ASSERT_FALSE(x.Display().empty());
  int tried = 0;
  for (const auto& command : {kXterm, kUrxvt, kMlterm}) {
    if (!Installed(command[0])) continue;
    ++tried;
    SCOPED_TRACE(command[0]);
    Emulator terminal(x, command);
    ASSERT_TRUE(terminal.Ready()) << terminal.Log();
    const auto buttons = [&](const std::string& action) { return ButtonsAfter(terminal, action); };
    EXPECT_EQ(buttons("mousemove --window $W 100 100"), "0") << "a move before any click";
    EXPECT_EQ(buttons("click 1"), "0") << "a left click";
    EXPECT_EQ(buttons("mousemove --window $W 200 150"), "0") << "a move after the click";
    EXPECT_EQ(buttons("mousedown 3"), "2") << "right pressed";
    EXPECT_EQ(buttons("mousemove --window $W 300 150"), "2") << "a drag with it";
    EXPECT_EQ(buttons("mouseup 3"), "0") << "right let go";
    EXPECT_EQ(buttons("mousemove --window $W 350 100"), "0") << "a move after it";
    terminal.Xdotool("key q");
  }
  if (tried == 0) GTEST_SKIP() << "none of the terminals is installed";
}

// The wheel scrolls with the program's own cursor keys: three strokes a notch.
TEST(TerminalEmulator, XtermsWheelPlaysTheCursorKeys) {
  if (!Installed("xterm")) GTEST_SKIP() << "xterm is not installed";
  XServer x;
  ASSERT_FALSE(x.Display().empty());
  Emulator terminal(x, kXterm);
  ASSERT_TRUE(terminal.Ready()) << terminal.Log();
  terminal.Xdotool("mousemove --window $W 200 150");
  // Three strokes of a key, by its make and break codes.
  const auto strokes = [](const std::string& make, const std::string& release) {
    std::vector<std::string> codes;
    for (int i = 0; i < 3; ++i) codes.insert(codes.end(), {"E0", make, "E0", release});
    return codes;
  };
  EXPECT_EQ(terminal.After([&] { terminal.Xdotool("click 4"); }, 'K', 12), strokes("48", "C8"));
  EXPECT_EQ(terminal.After([&] { terminal.Xdotool("click 5"); }, 'K', 12), strokes("50", "D0"));
  terminal.Xdotool("key q");
}

// pterm takes clicks and drags (1000, 1002) but not all motion (1003) alone; and while
// the user drags a selection of its own it holds everything the program writes back,
// the answer to the end's question too, until the button is let go. The button held is
// the program's, so ending during a drag is at once, and the shell gets nothing.
TEST(TerminalEmulator, PtermsMouseAndAnEndWhileAButtonIsHeld) {
  if (!Installed("pterm")) GTEST_SKIP() << "pterm is not installed";
  XServer x;
  ASSERT_FALSE(x.Display().empty());
  Emulator terminal(x, kPterm, true);
  ASSERT_TRUE(terminal.Ready()) << terminal.Log();
  const auto buttons = [&](const std::string& action) { return ButtonsAfter(terminal, action); };
  terminal.Xdotool("mousemove --window $W 100 100");
  EXPECT_EQ(buttons("mousedown 1"), "1") << "left pressed";
  EXPECT_EQ(buttons("mousemove --window $W 200 150"), "1") << "a drag with it";
  EXPECT_EQ(buttons("mouseup 1"), "0") << "left let go";
  EXPECT_EQ(buttons("click 3"), "0") << "a right click";

  EXPECT_EQ(buttons("mousedown 1"), "1");
  EXPECT_EQ(buttons("mousemove --window $W 150 120"), "1");
  const auto asked = std::chrono::system_clock::now();
  terminal.Xdotool("key q");
  terminal.Xdotool("mousemove --window $W 250 160");  // still dragging
  ASSERT_TRUE(WaitUntil([&] { return terminal.Ended().has_value(); }, 3000ms));
  const auto took = *terminal.Ended() - asked;
  terminal.Xdotool("mouseup 1");
  EXPECT_EQ(terminal.Afterwards(), "") << "reached the shell";
  // An end that waited for the terminal's answer takes the leave's whole 0.5 s.
  EXPECT_LT(took, 400ms);
}

// qterminal's context menu takes the right button's release, and it reports no motion
// without a button: the next click's release lets go of the right button too.
TEST(TerminalEmulator, QterminalsPaneLivesOnAfterARightClick) {
  if (!Installed("qterminal")) GTEST_SKIP() << "qterminal is not installed";
  XServer x;
  ASSERT_FALSE(x.Display().empty());
  Emulator terminal(x, kQterminal);
  ASSERT_TRUE(terminal.Ready()) << terminal.Log();
  const auto buttons = [&](const std::string& action) { return ButtonsAfter(terminal, action); };
  terminal.Xdotool("mousemove --window $W 100 100");
  EXPECT_EQ(buttons("click 3"), "2") << "the menu took the release";
  terminal.Xdotool("key Escape");  // the menu's, closing it
  terminal.Xdotool("mousemove --window $W 200 150");
  EXPECT_EQ(buttons("click 1"), "0") << "a left click after it";
  EXPECT_EQ(buttons("mousedown 1"), "1");
  EXPECT_EQ(buttons("mouseup 1"), "0");
  terminal.Xdotool("key q");
}

}  // namespace
