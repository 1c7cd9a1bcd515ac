// The machine's pace as a user meets it: at the default pace the search can be watched,
// paused and resumed, and takes its time to a few percent; an Escape pauses at once at
// any pace; --speed max gives the result at once; a speed that makes no sense is refused
// before the terminal is touched.
#include <chrono>
#include <cstdio>

#include "tests/program/ProgramFixture.h"

namespace program {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The percentage on a centred progress row, or -1.
int PercentOnRow(const std::string& row) {
  int percent = -1;
  return std::sscanf(row.c_str(), " %d%%", &percent) == 1 ? percent : -1;
}

// The whole story at the default pace: the progress line counts, Escape a few seconds in
// pauses it, the pause holds, Return resumes, and the search ends 16.8 seconds of running
// after the first screen, within a few percent, with the report exactly as at full speed.
TEST_F(ProgramTest, DefaultPaceCanBeWatchedPausedAndResumed) {
  fullSpeed = false;
  Start();
  const Clock::time_point start = Clock::now();
  // The line counts: a few seconds in, it shows a step of the search, not yet its end.
  s->PumpFor(3s);
  const int running = PercentOnRow(s->Row(0));
  EXPECT_GT(running, 0) << s->Row(0);
  EXPECT_FALSE(s->Contains(kDoneText)) << s->ScreenText();

  s->SendKey(pty::Key::Escape);
  ASSERT_TRUE(s->WaitForText(kPausedSuffix, 2s)) << s->ScreenText();
  const Clock::time_point paused = Clock::now();
  const std::string pauseRow = TrimRight(s->Row(0));
  const int percent = PercentOnRow(pauseRow);
  EXPECT_GE(percent, 5) << pauseRow;
  EXPECT_LE(percent, 60) << pauseRow;
  // Paused means paused: nothing moves on while it waits.
  s->PumpFor(1500ms);
  EXPECT_EQ(TrimRight(s->Row(0)), pauseRow);

  s->SendKey(pty::Key::Return);
  const Clock::time_point resumed = Clock::now();
  ASSERT_TRUE(s->WaitForRow(0, Centred(kDoneText), 40s)) << s->ScreenText();
  const double runningSeconds =
      SecondsBetween(start, Clock::now()) - SecondsBetween(paused, resumed);
  std::printf("at the default pace the search ran %.2f s\n", runningSeconds);
  // 8^8 placements at a million a second. What the measurement adds or takes: a pass at
  // either end and at the pause's two edges, a few of the harness's polls.
  EXPECT_NEAR(runningSeconds, 16.777, 16.777 * 0.03);

  // The pane took the Return too and moved its cursor down a line; back to the top.
  s->SendKey(pty::Key::PageUp);
  ExpectWholeReportByPageDown();
  s->SendKey(pty::Key::Escape);
  ExpectCleanExit(s->WaitExit(5s));
}

// At the slowest paces the first pause test (342,391 placements on) is hours or days
// away at the pace; an Escape right after the first screen still pauses there within a
// second, and the search's report is the same as ever.
TEST_F(ProgramTest, EscapeRightAfterTheFirstScreenPausesWithinASecondAtTheSlowestPace) {
  for (const char* speed : {"1", "10k"}) {
    SCOPED_TRACE(speed);
    pty::Options options;
    options.args = {"--speed", speed};
    Start(options);
    const Clock::time_point sent = Clock::now();
    s->SendKey(pty::Key::Escape);
    ASSERT_TRUE(s->WaitForText(kPausedSuffix, 2s)) << s->ScreenText();
    const double seconds = SecondsBetween(sent, Clock::now());
    std::printf("--speed %s: paused %.3f s after the Escape\n", speed, seconds);
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(TrimRight(s->Row(0)), Centred("2" + kPausedSuffix));
    s->SendKey(pty::Key::Escape);
    ExpectCleanExit(s->WaitExit(5s));
  }
}

// No limit: the completion text follows the first screen at once, not at a pace.
TEST_F(ProgramTest, FullSpeedCompletesAtOnce) {
  pty::Options options;
  options.args = {"--speed", "max"};
  Start(options);
  EXPECT_TRUE(s->WaitForRow(0, Centred(kDoneText), 5s)) << s->ScreenText();
  s->SendKey(pty::Key::Escape);
  ExpectCleanExit(s->WaitExit(5s));
}

struct BadSpeed {
  const char* value;
  const char* message;  // the one line on standard error
};

const BadSpeed kBadSpeeds[] = {
    {"0", "damen: ungültiger Wert '0' für --speed, erwartet eine Zahl größer als 0, auch mit k "
          "oder M, oder max (Hilfe: damen --help)"},
    {"-3", "damen: ungültiger Wert '-3' für --speed, erwartet eine Zahl größer als 0, auch mit "
           "k oder M, oder max (Hilfe: damen --help)"},
    {"fast", "damen: ungültiger Wert 'fast' für --speed, erwartet eine Zahl größer als 0, auch "
             "mit k oder M, oder max (Hilfe: damen --help)"},
    {"18446744073709551616",
     "damen: Wert '18446744073709551616' für --speed ist zu groß (Hilfe: damen --help)"},
    {"18446744073709552k",
     "damen: Wert '18446744073709552k' für --speed ist zu groß (Hilfe: damen --help)"},
};

// Refused with its one line and code 2, before anything of the terminal is changed: no
// byte but the message reaches it, and its settings are as they were.
TEST(ProgramSpeedOption, RefusesNonsenseBeforeTouchingTheTerminal) {
  for (const BadSpeed& bad : kBadSpeeds) {
    SCOPED_TRACE(bad.value);
    const pty::CapturedRun run =
        pty::RunWithoutTerminal(kBinary, "/dev/null", 5s, {"--speed", bad.value});
    EXPECT_TRUE(run.status.exited && run.status.code == 2) << pty::Describe(run.status);
    EXPECT_EQ(run.err, std::string(bad.message) + "\n");
    EXPECT_EQ(run.out, "");

    pty::Options options;
    options.args = {"--speed", bad.value};
    pty::PtySession s(kBinary, options);
    const pty::ExitStatus status = s.WaitExit(5s);
    EXPECT_TRUE(status.exited && status.code == 2) << pty::Describe(status);
    EXPECT_EQ(s.RawOutput(), std::string(bad.message) + "\r\n");
    std::string difference;
    EXPECT_TRUE(pty::SameTermios(s.TermiosAtStart(), s.CurrentTermios(), &difference))
        << difference;
    EXPECT_FALSE(s.AltScreen());
  }
}

}  // namespace
}  // namespace program
