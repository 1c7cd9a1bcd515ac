// The real program inside a real tmux, set up as the README recommends (escape-time 10,
// no status line) and used through a terminal attached to it, as a user does: the first
// screen read back through capture-pane, a key, and Escape. Each test starts a tmux
// server of its own (its own socket, no configuration file) and kills it at the end.
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/program/ProgramFixture.h"

namespace program {
namespace {

constexpr const char* kTmux = "/usr/bin/tmux";
const std::string kSession = "damen";

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(kTmux, X_OK), 0) << kTmux << " is missing (tools/setup installs it)";
    static std::atomic<int> counter{0};
    socket_ = "damen-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    codeFile_ = ::testing::TempDir() + socket_ + ".code";
  }
  void TearDown() override {
    client_.reset();
    const std::string path = Tmux({"display-message", "-p", "#{socket_path}"});
    Tmux({"kill-server"});
    if (path.size() > 1) unlink(path.substr(0, path.size() - 1).c_str());  // its socket
    unlink(codeFile_.c_str());
  }

  /// One tmux command line against the test's own server; its standard output.
  std::string Tmux(std::vector<std::string> args, pty::ExitStatus* status = nullptr) {
    args.insert(args.begin(), {"-L", socket_, "-f", "/dev/null"});
    const pty::CapturedRun run = pty::RunWithoutTerminal(kTmux, "/dev/null", 5s, args);
    if (status != nullptr) *status = run.status;
    return run.out;
  }

  std::vector<std::string> Capture() {
    std::vector<std::string> rows;
    std::istringstream in(Tmux({"capture-pane", "-p", "-t", kSession}));
    for (std::string row; std::getline(in, row);) rows.push_back(TrimRight(row));
    return rows;
  }

  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& predicate,
               pty::Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (predicate(Capture())) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Pump(30ms);
    }
  }

  /// The user's terminal, attached to the session.
  void Attach() {
    pty::Options options;
    options.args = {"-L", socket_, "-f", "/dev/null", "attach-session", "-t", kSession};
    client_ = std::make_unique<pty::PtySession>(kTmux, options);
  }

  void Pump(pty::Duration duration) {
    if (client_) {
      client_->PumpFor(duration);
    } else {
      std::this_thread::sleep_for(duration);
    }
  }

  std::string Screen() {
    std::string out;
    for (const std::string& row : Capture()) out += row + "\n";
    return out;
  }

  std::string socket_;
  std::string codeFile_;  // the program's exit code, written by the shell that ran it
  std::unique_ptr<pty::PtySession> client_;
};

bool RowIs(const std::vector<std::string>& rows, std::size_t row, const std::string& text) {
  return rows.size() > row && rows[row] == text;
}

bool RowHas(const std::vector<std::string>& rows, std::size_t row, const std::string& text) {
  return rows.size() > row && rows[row].find(text) != std::string::npos;
}

TEST_F(TmuxTest, FirstScreenPageDownAndEscape) {
  pty::ExitStatus started;
  Tmux({"set", "-sg", "escape-time", "10", ";", "set", "-g", "status", "off", ";", "set", "-g",
        "remain-on-exit", "on", ";", "new-session", "-d", "-s", kSession, "-x", "80", "-y", "25",
        // The shell reports the exit code: tmux does not always have it for a dead pane.
        "/bin/sh", "-c", "\"$0\" --speed max; echo $? >\"$1\"", kBinary, codeFile_},
       &started);
  ASSERT_TRUE(started.exited && started.code == 0) << pty::Describe(started);

  Attach();

  // The whole screen in the terminal's 25 rows: the status line on top, the framed
  // window below down to its bottom border with the position indicator.
  ASSERT_TRUE(WaitFor([](const auto& rows) { return RowIs(rows, 0, Centred(kDoneText)); }, 10s))
      << Screen();
  const std::vector<std::string> rows = Capture();
  ASSERT_EQ(rows.size(), 25u) << Screen();
  EXPECT_NE(rows[1].find(kTitle), std::string::npos) << rows[1];
  EXPECT_EQ(Columns(rows[1], 0, 1), "╔");
  EXPECT_EQ(Columns(rows[1], 79, 1), "╗");
  EXPECT_EQ(TrimRight(Columns(rows[2], 1, 78)), ExpectedReport()[0]);
  EXPECT_EQ(Columns(rows[2], 79, 1), "↑");
  EXPECT_EQ(Columns(rows[24], 0, 1), "╚");
  EXPECT_EQ(Columns(rows[24], 6, 5), "[0:0]");

  // Typed on the attached terminal, through tmux's own key parsing.
  client_->SendKey(pty::Key::PageDown);
  EXPECT_TRUE(WaitFor([](const auto& r) { return RowHas(r, 24, "[22:0]"); }, 3s)) << Screen();

  client_->SendKey(pty::Key::Escape);
  std::string code;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (code.empty() && std::chrono::steady_clock::now() < deadline) {
    Pump(30ms);
    std::ifstream in(codeFile_);
    std::getline(in, code);
  }
  EXPECT_EQ(code, "0") << "exit code; the screen:\n" << Screen();
}

}  // namespace
}  // namespace program
