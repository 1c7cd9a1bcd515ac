// The window host as a module: a terminal run never maps SDL, a missing or foreign module
// is one line and code 1 while the terminal program runs as ever, and the window opens
// both from the build tree and from an installed prefix, where the module is found from
// the program's own path.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program/WindowLoader.h"
#include "tests/support/PtySession.h"
#include "tests/window/XServer.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kBinary = DAMEN_BINARY;
const fs::path kModule = DAMEN_WINDOW_MODULE;

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WindowModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = fs::path(testing::TempDir()) / ("window-module-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
  }
  void TearDown() override { fs::remove_all(directory); }

  // Runs `binary` without a terminal (standard input /dev/null, output to files in the
  // test's directory), on `display` (none when empty); its exit code, -1 after `timeout`.
  int Run(const fs::path& binary, std::vector<std::string> arguments, const std::string& display,
          std::chrono::milliseconds timeout = 30000ms) {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      if (display.empty()) {
        unsetenv("DISPLAY");
      } else {
        setenv("DISPLAY", display.c_str(), 1);
      }
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
      const int in = open("/dev/null", O_RDONLY);
      const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string Stderr() const { return Read(directory / "stderr.txt"); }

  // A copy of the program at `where` in the test's directory, without its module.
  fs::path CopyProgram(const fs::path& where) {
    const fs::path copy = directory / where;
    fs::create_directories(copy.parent_path());
    fs::copy_file(kBinary, copy);
    return copy;
  }

  fs::path directory;
};

// The one rule both layouts follow, from the program's own path.
TEST(WindowModulePath, InstalledInBinElseBesideTheProgram) {
  const struct {
    const char* executable;
    const char* module;
  } cases[] = {
      {"/usr/bin/damen", "/usr/lib/x86_64-linux-gnu/damen/window.so"},
      {"/home/anna/.local/bin/damen", "/home/anna/.local/lib/x86_64-linux-gnu/damen/window.so"},
      {"/bin/damen", "/lib/x86_64-linux-gnu/damen/window.so"},
      {"/work/damen/build/release/damen", "/work/damen/build/release/window.so"},
      {"/opt/sbin/damen", "/opt/sbin/window.so"},
      {"/opt/bin.old/damen", "/opt/bin.old/window.so"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowModulePath(c.executable, "lib/x86_64-linux-gnu/damen"), c.module)
        << c.executable;
  }
}

// A terminal run, all the way to the end of the search, maps neither the module nor SDL
// and the libraries only SDL pulls in.
TEST_F(WindowModuleTest, ATerminalRunLoadsNoSdl) {
  pty::Options options;
  options.args = {"--speed", "max"};
  pty::PtySession s(kBinary, options);
  ASSERT_TRUE(s.WaitForText("100% Prozent berechnet", 20s)) << s.ScreenText();
  const std::string maps = Read("/proc/" + std::to_string(s.Pid()) + "/maps");
  ASSERT_NE(maps.find("libc.so"), std::string::npos) << maps;
  for (const char* library : {"libSDL2", "window.so", "libX11", "libpulse", "libpng", "libz."}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " mapped:\n" << maps;
  }
  s.SendKey(pty::Key::Escape);
  EXPECT_TRUE(s.WaitExit(3s).exited);
}

// Without its module the window is one line naming the file and code 1, whichever way
// it was asked for; the same program still runs in the terminal.
TEST_F(WindowModuleTest, AMissingModuleIsOneLineAndTheTerminalProgramStillRuns) {
  xtest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const struct {
    const char* where;
    const char* missing;
  } layouts[] = {
      {"build/damen", "build/window.so"},
      {"prefix/bin/damen", "prefix/" DAMEN_MODULE_DIR "/window.so"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.where);
    const fs::path program = CopyProgram(layout.where);
    const std::string line =
        "damen: kein Fenster: " + (directory / layout.missing).string() + " fehlt\n";
    EXPECT_EQ(Run(program, {"--window"}, x.Name()), 1);
    EXPECT_EQ(Stderr(), line);
    // No terminal but a display: the window is chosen, and missed the same way.
    EXPECT_EQ(Run(program, {}, x.Name()), 1);
    EXPECT_EQ(Stderr(), line);
    EXPECT_EQ(x.FindWindow("damen", 200), 0u);

    pty::Options options;
    options.args = {"--speed", "max"};
    pty::PtySession s(program, options);
    EXPECT_TRUE(s.WaitForText("100% Prozent berechnet", 20s)) << s.ScreenText();
    s.SendKey(pty::Key::Escape);
    EXPECT_EQ(s.WaitExit(3s).code, 0);
  }
}

// A file in the module's place that is not this program's module: one line, code 1.
TEST_F(WindowModuleTest, AForeignModuleIsOneLineAndCodeOne) {
  const fs::path program = CopyProgram("build/damen");
  const struct {
    const fs::path module;
    const char* says;
  } cases[] = {
      {STALE_WINDOW_MODULE, "gehört nicht zu diesem Programm"},
      {"/etc/os-release", "invalid ELF header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    fs::copy_file(c.module, directory / "build/window.so", fs::copy_options::overwrite_existing);
    EXPECT_EQ(Run(program, {"--window"}, ""), 1);
    const std::string err = Stderr();
    EXPECT_EQ(err.rfind("damen: kein Fenster: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

// The window from the build tree and from a prefix the build was installed into: the
// finished screen written by --screenshot shows that the module ran the whole program.
TEST_F(WindowModuleTest, TheWindowOpensFromTheBuildTreeAndFromAnInstalledPrefix) {
  xtest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const fs::path prefix = directory / "prefix";
  const std::string install = std::string("\"") + CMAKE_COMMAND + "\" --install \"" +
                              BUILD_DIRECTORY + "\" --prefix \"" + prefix.string() +
                              "\" >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  ASSERT_TRUE(fs::exists(prefix / DAMEN_MODULE_DIR / "window.so"));
  for (const fs::path& program : {kBinary, prefix / "bin/damen"}) {
    SCOPED_TRACE(program);
    fs::remove(directory / "done.png");
    EXPECT_EQ(Run(program, {"--window", "--speed", "max", "--screenshot", "done.png"}, x.Name()),
              0)
        << Stderr();
    EXPECT_TRUE(fs::exists(directory / "done.png"));
  }
}

}  // namespace
