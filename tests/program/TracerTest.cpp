// The program slowed down by a tracer, as a user's debugger or strace slows it: the
// timer's signals then come faster than the process takes them, and each one must wait
// for the handler before it instead of nesting inside it without bound.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/program/ProgramFixture.h"
#include "tests/support/SignalSlowdown.h"

namespace program {
namespace {

using namespace std::chrono_literals;

std::string DescribeWait(int status) {
  if (WIFSIGNALED(status)) return "died of signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

// Every signal held for 300 microseconds, longer than a tick, during the paced search
// (the foreground held for the pace, passes running) with keys meanwhile.
TEST_F(ProgramTest, ATracerHoldingEverySignalSlowsItDownButNeverBreaksIt) {
  pty::Options options;
  options.args = {"--speed", "8M"};
  {
    // A stack of a megabyte: handlers piling up inside one another run out of it in a
    // fraction of a second, where the usual eight would last a few.
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    const rlimit small{1 << 20, stack.rlim_max};
    setrlimit(RLIMIT_STACK, &small);
    Start(options);
    setrlimit(RLIMIT_STACK, &stack);
  }
  {
    test_support::SignalSlowdown slow(s->Pid(), 300us);
    ASSERT_TRUE(slow.Attached()) << "cannot trace the program here";
    for (int i = 0; i < 6 && !slow.Ended(); ++i) {
      s->PumpFor(250ms);
      s->SendKey(i % 2 == 0 ? pty::Key::Down : pty::Key::Up);
    }
    slow.Stop();
    ASSERT_FALSE(slow.Ended()) << DescribeWait(slow.Status()) << " after " << slow.Signals()
                               << " signals held";
    EXPECT_GT(slow.Signals(), 500);
  }
  // Untraced again, it goes on as if nothing had happened.
  ASSERT_TRUE(s->WaitForText(kDoneText, 10s)) << s->ScreenText();
  s->SendKey(pty::Key::PageDown);
  EXPECT_TRUE(WaitIndicator(22, 0)) << s->Row(24);
  s->SendKey(pty::Key::Escape);
  ExpectCleanExit(s->WaitExit(5s));
}

// The real tracer, following every thread: the search running, paused, and the end.
TEST_F(ProgramTest, RunsAndEndsUnderStrace) {
  const char* strace = "/usr/bin/strace";
  if (access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed (tools/setup --test)";
  pty::Options options;
  options.args = {"-f", "-o", "/dev/null", kBinary};
  s = std::make_unique<pty::PtySession>(strace, options);
  // Traced, every system call and signal waits for strace: the bounds are for a slow,
  // loaded machine, not for the program.
  ASSERT_TRUE(s->WaitForText("% Prozent berechnet", 30s)) << s->ScreenText();
  s->PumpFor(1s);
  s->SendKey(pty::Key::Escape);
  ASSERT_TRUE(s->WaitForText(kPausedSuffix, 30s)) << s->ScreenText();
  s->PumpFor(500ms);  // paused: the halt, traced
  s->SendKey(pty::Key::Escape);
  ExpectCleanExit(s->WaitExit(30s));
}

}  // namespace
}  // namespace program
