// The GUI in a real process on the terminal host: passes come at the rate the pass
// timer is programmed for, and the timer is back at 18.2 Hz once the program has ended.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/PtySession.h"

namespace {

using namespace std::chrono_literals;

constexpr double kInputClock = 1193181.67;
constexpr double kGuiTickRate = kInputClock / 256;
constexpr double kNormalRate = kInputClock / 65536;

TEST(PassRate, PassesFollowTheReloadAndTheTimerIsRestoredAtTheEnd) {
  struct Case {
    const char* reload;  // null: the installation default
    double ticksPerPass;
  };
  const Case cases[] = {
      {nullptr, 51},
      {"50", 51},
      {"100", 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reload ? c.reload : "default");
    std::vector<std::string> args;
    if (c.reload != nullptr) args.emplace_back(c.reload);
    const pty::CapturedRun run =
        pty::RunWithoutTerminal(PASS_RATE_DEMO_PATH, "/dev/null", 10s, args);
    ASSERT_TRUE(run.status.exited && run.status.code == 0) << pty::Describe(run.status) << run.err;

    unsigned passes = 0;
    double seconds = 0;
    double runningRate = 0;
    double endRate = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "passes %u seconds %lf rate %lf\nrate %lf", &passes,
                          &seconds, &runningRate, &endRate),
              4)
        << run.out;
    const double expected = kGuiTickRate / c.ticksPerPass;
    const double measured = passes / seconds;
    std::printf("reload %s: %u passes in %.4f s, %.1f per second (expected %.1f)\n",
                c.reload ? c.reload : "default", passes, seconds, measured, expected);
    EXPECT_NEAR(runningRate, kGuiTickRate, 0.01);
    EXPECT_GE(measured, expected * 0.85);
    EXPECT_LE(measured, expected * 1.15);
    EXPECT_NEAR(endRate, kNormalRate, 0.001);
  }
}

}  // namespace
