// The terminal host inside real terminal emulators (rxvt-unicode, st) on a private X
// server, driven by real X key and mouse events: what each terminal sends for its keys
// and mouse, decoded through its own terminfo entry, reaches the machine as the PC's
// scan codes and mouse buttons. host_demo logs what it receives (HOST_DEMO_LOG).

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

// host_demo in a terminal emulator's window, and xdotool to type and click into it.
class Emulator {
 public:
  Emulator(const XServer& x, const std::vector<std::string>& command) : display_(x.Display()) {
    log_ = testing::TempDir() + "host_demo_log_" + std::to_string(getpid()) + "_" +
           std::to_string(counter_++);
    std::remove(log_.c_str());
    std::vector<std::string> args = command;
    args.push_back(kDemo);
    pid_ = Spawn(args, {"DISPLAY=" + display_, "HOST_DEMO_LOG=" + log_}, true);
  }
  ~Emulator() {
    if (pid_ > 0 && !WaitExit(pid_, 3000ms)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(log_.c_str());
  }

  // The window is there and the demo takes keys: an A key typed comes back.
  bool Ready() {
    if (!WaitUntil(
            [&] {
              return !(window_ = Output("search --onlyvisible --pid " + std::to_string(pid_)))
                          .empty();
            },
            30000ms)) {  // a loaded two-core machine under the sanitizers is slow to map it
      return false;
    }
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

  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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

  static inline int counter_ = 0;
  std::string display_;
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

TEST(TerminalEmulator, RxvtUnicodesKeys) {
  ExpectKeys("urxvt", {"urxvt", "-geometry", "80x25", "-e"},
             {std::begin(kRxvtKeys), std::end(kRxvtKeys)});
}

TEST(TerminalEmulator, StsKeys) {
  ExpectKeys("st", {"st", "-g", "80x25", "-e"}, {});
}

TEST(TerminalEmulator, RxvtUnicodesMouseAfterAClick) {
  if (!Installed("urxvt")) GTEST_SKIP() << "urxvt is not installed";
  XServer x;
  ASSERT_FALSE(x.Display().empty());
  Emulator terminal(x, {"urxvt", "-geometry", "80x25", "-e"});
  ASSERT_TRUE(terminal.Ready()) << terminal.Log();
  // The buttons the driver reports last after each action ("x y buttons").
  const auto buttons = [&](const std::string& action) {
    const std::vector<std::string> lines =
        terminal.After([&] { terminal.Xdotool(action); }, 'M', 1);
    return lines.empty() ? std::string("none") : lines.back().substr(10);
  };
  EXPECT_EQ(buttons("mousemove --window $W 100 100"), "0") << "a move before any click";
  EXPECT_EQ(buttons("click 1"), "0") << "a left click";
  EXPECT_EQ(buttons("mousemove --window $W 200 150"), "0") << "a move after the click";
  EXPECT_EQ(buttons("mousedown 3"), "2") << "right pressed";
  EXPECT_EQ(buttons("mousemove --window $W 300 150"), "2") << "a drag with it";
  EXPECT_EQ(buttons("mouseup 3"), "0") << "right let go";
  EXPECT_EQ(buttons("mousemove --window $W 350 100"), "0") << "a move after it";
  terminal.Xdotool("key q");
}

}  // namespace
