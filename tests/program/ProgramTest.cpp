// The program as a user sees it: the first screen, the progress line, the report in the
// window, the keys, and every way of ending it.
#include <signal.h>

#include <chrono>
#include <map>
#include <thread>

#include "tests/program/ProgramFixture.h"

namespace program {
namespace {

TEST_F(ProgramTest, FirstScreenShowsProgressLineAndFramedWindow) {
  Start();
  // Whatever the search has reached, row 0 is one of the progress texts, centred.
  const std::string row0 = TrimRight(s->Row(0));
  EXPECT_TRUE(row0 == Centred(kStartText) ||
              row0.find("% Prozent berechnet...") != std::string::npos)
      << row0;
  const pty::Cell status = s->CellAt(0, 0);
  EXPECT_EQ(std::make_pair(status.fg, status.bg), std::make_pair(kYellow, kBlue));

  // Double frame with the centred, bracketed title on row 1; the resize mark in the corner.
  const std::string top = s->Row(1);
  EXPECT_EQ(Columns(top, 0, 1), "╔");
  EXPECT_EQ(Columns(top, 79, 1), "╗");
  EXPECT_NE(top.find(kTitle), std::string::npos) << top;
  EXPECT_EQ(Columns(s->Row(24), 0, 1), "╚");
  EXPECT_EQ(Columns(s->Row(24), 79, 1), "/");
  for (int r = 2; r <= 23; ++r) EXPECT_EQ(Columns(s->Row(r), 0, 1), "║") << r;
  const pty::Cell frame = s->CellAt(1, 0);
  EXPECT_EQ(std::make_pair(frame.fg, frame.bg), std::make_pair(kYellow, kBlue));

  // The scroll bars: arrows at both ends, the vertical one on the right border, the
  // horizontal one on the bottom border from column 14 on.
  EXPECT_EQ(Columns(s->Row(2), 79, 1), "↑");
  EXPECT_EQ(Columns(s->Row(23), 79, 1), "↓");
  EXPECT_EQ(Columns(s->Row(24), 14, 1), "←");
  EXPECT_EQ(Columns(s->Row(24), 78, 1), "→");
  EXPECT_EQ(Columns(s->Row(24), 15, 1), "░");

  // The position indicator with its ":" in column 8.
  EXPECT_EQ(Columns(s->Row(24), 6, 5), "[0:0]");
  EXPECT_TRUE(s->AltScreen());
  EXPECT_FALSE(s->CursorVisible());
  EXPECT_EQ(s->MouseMode(), 3);  // all motion: the program draws its own pointer
}

TEST_F(ProgramTest, CompletionTextAndFirstReportLines) {
  StartAndComplete();
  const pty::Cell status = s->CellAt(0, 40);
  EXPECT_EQ(std::make_pair(status.fg, status.bg), std::make_pair(kYellow, kBlue));
  const std::vector<std::string>& report = ExpectedReport();
  ASSERT_GE(report.size(), 22u);
  const std::vector<std::string> expected(report.begin(), report.begin() + 22);
  EXPECT_EQ(PaneRows(), expected);
  const pty::Cell text = s->CellAt(3, 5);
  EXPECT_EQ(std::make_pair(text.fg, text.bg), std::make_pair(kYellow, kBlue));
}

// Page Down to the end shows every line of the report, in order, exactly as the search
// wrote it.
TEST_F(ProgramTest, PageDownShowsTheWholeReport) {
  StartAndComplete();
  ExpectWholeReportByPageDown();
}

// A terminal that takes nothing for a while (a stalled connection, a stopped emulator)
// holds back the frames the program draws at rest, a blink's and a key's: once it reads
// again it shows them, and goes on showing what comes after.
TEST_F(ProgramTest, FramesAtRestTheTerminalCouldNotTakeShowOnceItReadsAgain) {
  StartAndComplete();
  s->WaitQuiet(200ms, 2s);
  s->StopReading();
  s->FillTerminalQueue();
  std::this_thread::sleep_for(300ms);  // a blink finds no room in the terminal
  s->SendKey(pty::Key::Down);
  std::this_thread::sleep_for(100ms);
  s->ResumeReading();
  EXPECT_TRUE(WaitIndicator(1, 0)) << s->Row(24);
  s->SendKey(pty::Key::Down);
  EXPECT_TRUE(WaitIndicator(2, 0)) << s->Row(24);
}

TEST_F(ProgramTest, CursorKeysMoveCursorAndIndicator) {
  StartAndComplete();
  const std::vector<std::string>& report = ExpectedReport();
  const int lengthOfLine1 = static_cast<int>(report[1].size());  // ASCII lines in the diagram
  const int lastLine = static_cast<int>(report.size()) - 1;
  struct Step {
    pty::Key key;
    int line, column;
  } steps[] = {
      {pty::Key::Down, 1, 0},      {pty::Key::End, 1, lengthOfLine1},
      {pty::Key::Home, 1, 0},      {pty::Key::Right, 1, 1},
      {pty::Key::Left, 1, 0},      {pty::Key::PageDown, 23, 0},
      {pty::Key::PageDown, 45, 0}, {pty::Key::PageUp, 23, 0},
      {pty::Key::Up, 22, 0},       {pty::Key::PageUp, 0, 0},
      {pty::Key::Up, 0, 0},        {pty::Key::Left, 0, 0},
  };
  for (const auto& step : steps) {
    s->SendKey(step.key);
    s->Pump(60ms);  // a key that changes nothing must not be taken for a slow one
    EXPECT_TRUE(WaitIndicator(step.line, step.column))
        << "expected [" << step.line << ":" << step.column << "]\n"
        << s->Row(24);
  }
  // After the second Page Down the view had scrolled: line 45 sat in the bottom row.
  // Page Up and Up then moved the cursor within the view, which stays where it was
  // until the cursor leaves it.
  ASSERT_GT(lastLine, 45);
  s->SendKey(pty::Key::PageDown);
  s->SendKey(pty::Key::PageDown);
  ASSERT_TRUE(WaitIndicator(44, 0));
  s->Pump(30ms);
  EXPECT_EQ(PaneRows().front(), report[23]);
}

struct EndCase {
  const char* name;
  bool kitty;
  std::function<void(pty::PtySession&)> end;
  bool zeroExit;  // an end the program chooses returns 0
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramEnd : public ProgramTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  void ExpectEndStatus(const pty::ExitStatus& status) {
    const EndCase& c = GetParam();
    ASSERT_FALSE(status.timedOut) << "still running after " << c.name;
    if (c.zeroExit) {
      EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
    } else {
      // Killed by its own signal, or an exit code of its own: never a crash.
      const bool bySignal = status.signaled && status.signal != SIGSEGV &&
                            status.signal != SIGABRT && status.signal != SIGKILL;
      EXPECT_TRUE(status.exited || bySignal) << pty::Describe(status);
    }
  }
};

// Mouse motion and keys, as a user moving the mouse and typing while the program ends.
const std::string kStrays = "\x1b[<35;35;10M\x1b[<35;36;10Mxy\x1b[<35;37;11M";

// The program has written the bytes that give the terminal back (held, not yet shown).
bool Leaving(const pty::PtySession& s) {
  return s.HeldOutput().find("\x1b[?1049l") != std::string::npos;
}

TEST_P(ProgramEnd, GivesTheTerminalBack) {
  const EndCase& c = GetParam();
  pty::Options options;
  options.answerKittyQuery = c.kitty;
  StartAndComplete(options);
  if (c.kitty) {
    ASSERT_FALSE(s->KittyStack().empty()) << "the keyboard protocol was not pushed";
  }
  // Input the terminal sends right before the end, and right after it while the leave is
  // on its way (the terminal has it but has not yet switched mouse reporting off): it is
  // the program's, and none of it may reach the shell.
  s->SendBytes(kStrays);
  s->HoldOutput();
  c.end(*s);
  ASSERT_TRUE(s->WaitFor([&] { return Leaving(*s); }, 3s)) << "no leave after " << c.name;
  s->SendBytes(kStrays);
  s->ReleaseOutput();
  ExpectEndStatus(s->WaitExit(5s));
  ExpectTerminalRestored();
  EXPECT_EQ(s->TakeNextReaderInput(), "");
  // The protocol is popped while the alternate screen is still current: each screen
  // keeps a stack of its own.
  const std::string& raw = s->RawOutput();
  const auto leave = raw.rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  if (c.kitty) {
    const auto pop = raw.rfind("\x1b[<u");
    ASSERT_NE(pop, std::string::npos);
    EXPECT_LT(pop, leave);
  }
}

// A terminal that stops reading (a stalled connection, a stopped emulator) cannot hold
// the end up: the program ends as it would have, the output the terminal could not take
// dropped to make room for the leave, and once the terminal reads again it is given back
// all the same. What it sent meanwhile is dropped too, not left for the shell.
TEST_P(ProgramEnd, EndsWhileTheTerminalReadsNothing) {
  const EndCase& c = GetParam();
  pty::Options options;
  options.answerKittyQuery = c.kitty;
  StartAndComplete(options);
  s->WaitQuiet(200ms, 2s);
  s->StopReading();
  // Paging writes more than the terminal's queue holds: the display is left waiting.
  for (int i = 0; i < 40; ++i) {
    s->SendKey(i % 8 < 4 ? pty::Key::PageDown : pty::Key::PageUp);
    std::this_thread::sleep_for(20ms);
  }
  // And not even the few bytes of the leave fit any more (they did, some of the time,
  // in the room a full queue may leave): only dropping what is queued makes room.
  s->FillTerminalQueue();
  c.end(*s);
  // The leave waits to write: input arriving now lies unread (the program still in raw
  // mode) until the leave flushes it. Mouse motion only: a key typed right after the end
  // key could take its place before the program has seen it.
  const auto unreadDuringTheLeave = [&] {
    return s->InputWaiting() > 0 && (s->CurrentTermios().c_lflag & ICANON) == 0;
  };
  bool unread = false;
  for (const auto until = std::chrono::steady_clock::now() + 2s;
       !unread && std::chrono::steady_clock::now() < until;) {
    s->SendBytes("\x1b[<35;35;10M");
    std::this_thread::sleep_for(5ms);
    unread = unreadDuringTheLeave();
    if (unread) {
      std::this_thread::sleep_for(20ms);  // not merely not read yet
      unread = unreadDuringTheLeave();
    }
  }
  EXPECT_TRUE(unread) << "no input was left for the leave";
  ExpectEndStatus(s->WaitExit(5s));
  s->ResumeReading();
  s->PumpFor(100ms);
  ExpectTerminalRestored();
  EXPECT_EQ(s->TakeNextReaderInput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramEnd,
    ::testing::Values(
        EndCase{"Escape", false, [](pty::PtySession& p) { p.SendKey(pty::Key::Escape); }, true},
        EndCase{"EscapeKitty", true, [](pty::PtySession& p) { p.SendKey(pty::Key::Escape); }, true},
        EndCase{"CtrlC", false, [](pty::PtySession& p) { p.SendKey(pty::Key::CtrlC); }, true},
        EndCase{"CtrlCKitty", true, [](pty::PtySession& p) { p.SendKey(pty::Key::CtrlC); }, true},
        EndCase{"Sigterm", false, [](pty::PtySession& p) { p.Signal(SIGTERM); }, false},
        EndCase{"Sighup", false, [](pty::PtySession& p) { p.Signal(SIGHUP); }, false},
        EndCase{"Sigint", false, [](pty::PtySession& p) { p.Signal(SIGINT); }, false}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

// A terminal that answered at start but no longer does: the end waits for its answer a
// moment only, and still drops what was typed.
TEST_F(ProgramTest, EndIsBoundedWhenTheTerminalStopsAnswering) {
  StartAndComplete();
  s->SetAnswering(false);
  s->HoldOutput();
  s->SendKey(pty::Key::Escape);
  ASSERT_TRUE(s->WaitFor([&] { return Leaving(*s); }, 3s));
  s->SendBytes(kStrays);
  s->ReleaseOutput();
  ExpectCleanExit(s->WaitExit(5s));
  EXPECT_EQ(s->TakeNextReaderInput(), "");
}

// xterm answers the end's device attributes query with twelve parameters (mlterm with
// eleven): that answer ends the drain as a short one does, so the end follows it at once
// rather than at the leave's time limit, half a second on.
TEST_F(ProgramTest, TheEndTakesALongDeviceAttributesAnswerAsItsAnswer) {
  StartAndComplete();
  s->SetAnswering(false);  // the test answers, as xterm would
  s->HoldOutput();
  s->SendKey(pty::Key::Escape);
  const auto asked = [&] {
    const std::string& held = s->HeldOutput();
    const std::size_t leave = held.find("\x1b[?1049l");
    return leave != std::string::npos && held.find("\x1b[c", leave) != std::string::npos;
  };
  ASSERT_TRUE(s->WaitFor(asked, 3s)) << "no query after the leave";
  const auto answered = std::chrono::steady_clock::now();
  s->SendBytes("\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c");
  s->ReleaseOutput();
  ExpectCleanExit(s->WaitExit(5s));
  const std::chrono::duration<double> after = std::chrono::steady_clock::now() - answered;
  EXPECT_LT(after.count(), 0.25) << "the end waited for its time limit, not for the answer";
}

// The terminal goes away: the program must notice and end, not spin or hang.
TEST_F(ProgramTest, EndsWhenTheTerminalHangsUp) {
  StartAndComplete();
  s->Hangup();
  const pty::ExitStatus status = s->WaitExit(5s);
  EXPECT_FALSE(status.timedOut);
  EXPECT_FALSE(status.signaled && (status.signal == SIGSEGV || status.signal == SIGABRT))
      << pty::Describe(status);
}

// A pace at which the search takes about two seconds: long enough for a key sent right
// after the first screen to find it running.
pty::Options BriskPace() {
  pty::Options options;
  options.args = {"--speed", "8M"};
  return options;
}

// Escape during the search pauses it; Return resumes; the report is the same.
TEST_F(ProgramTest, PauseAndResumeGiveTheSameReport) {
  Start(BriskPace());
  s->SendKey(pty::Key::Escape);
  ASSERT_TRUE(s->WaitForText(kPausedSuffix, 3s)) << s->ScreenText();
  s->SendKey(pty::Key::Return);
  ASSERT_TRUE(s->WaitForRow(0, Centred(kDoneText), 10s)) << s->ScreenText();
  const std::vector<std::string>& report = ExpectedReport();
  EXPECT_EQ(PaneRows(), std::vector<std::string>(report.begin(), report.begin() + 22));
  s->SendKey(pty::Key::End);
  s->SendKey(pty::Key::Escape);
  ExpectCleanExit(s->WaitExit(5s));
}

// Escape while paused ends the program there: the search never completes.
TEST_F(ProgramTest, EscapeWhilePausedEndsBeforeCompletion) {
  Start(BriskPace());
  s->SendKey(pty::Key::Escape);
  ASSERT_TRUE(s->WaitForText(kPausedSuffix, 3s)) << s->ScreenText();
  s->SendKey(pty::Key::Escape);
  ExpectCleanExit(s->WaitExit(5s));
  EXPECT_EQ(s->RawOutput().find("100% Prozent"), std::string::npos);
  EXPECT_EQ(s->RawOutput().find(kSummary.substr(0, 12)), std::string::npos);
}

// Return after completion resumes nothing: the report keeps its last line, the summary.
// (On the last line the pane's own Enter leaves the cursor where it is.)
TEST_F(ProgramTest, ReturnAfterCompletionAddsNothing) {
  StartAndComplete();
  const int lastLine = static_cast<int>(ExpectedReport().size()) - 1;
  s->Drag(3, 79, 22, 79);  // the vertical thumb to the bottom of its track
  ASSERT_TRUE(WaitIndicator(lastLine, 0)) << s->Row(24);
  for (int i = 0; i < 3; ++i) s->SendKey(pty::Key::Return);
  s->PumpFor(400ms);
  EXPECT_EQ(Indicator(), std::make_pair(lastLine, 0));
  EXPECT_EQ(PaneRows().back(), kSummary);
  EXPECT_EQ(TrimRight(s->Row(0)), Centred(kDoneText));
  s->SendKey(pty::Key::Escape);
  ExpectCleanExit(s->WaitExit(5s));
}

// Stopped (SIGTSTP, as a shell's Ctrl+Z sends it outside raw mode) the terminal is the
// shell's again, its cursor shown; continued (fg), the program takes it back and
// repaints, its cursor hidden again as the program keeps it.
TEST_F(ProgramTest, AfterAStopAndContinueTheCursorIsHiddenAgain) {
  StartAndComplete();
  ASSERT_FALSE(s->CursorVisible());
  s->Signal(SIGTSTP);
  ASSERT_NE(s->WaitStopped(3s), 0);
  s->PumpFor(50ms);
  EXPECT_FALSE(s->AltScreen());
  EXPECT_TRUE(s->CursorVisible());
  s->Signal(SIGCONT);
  ASSERT_TRUE(s->WaitFor([&] { return s->AltScreen() && s->Contains(kTitle); }, 3s))
      << s->ScreenText();
  s->WaitQuiet(100ms, 2s);
  EXPECT_FALSE(s->CursorVisible());
  EXPECT_EQ(TrimRight(s->Row(0)), Centred(kDoneText));
  s->SendKey(pty::Key::Escape);
  ExpectCleanExit(s->WaitExit(5s));
  ExpectTerminalRestored();
}

// A terminal a row short (80×24, or tmux's status line) hides the bottom row without a
// hint during the run: once the program has ended, one line says so, on the shell's
// screen. A terminal with room gets none.
TEST_F(ProgramTest, AShortTerminalIsToldOnceTheProgramHasEnded) {
  const std::string line =
      "damen: das Terminal hat 24 Zeilen, die letzte Zeile fehlte; 80×25 zeigt alles";
  for (const int rows : {24, 25}) {
    SCOPED_TRACE(rows);
    pty::Options options;
    options.rows = rows;
    StartAndComplete(options);
    s->SendKey(pty::Key::Escape);
    ExpectCleanExit(s->WaitExit(5s));
    ExpectTerminalRestored();
    const std::string& raw = s->RawOutput();
    const std::size_t told = raw.find(line);
    if (rows == 24) {
      ASSERT_NE(told, std::string::npos) << s->ScreenText();
      EXPECT_GT(told, raw.rfind("\x1b[?1049l"));
      EXPECT_EQ(raw.find(line, told + 1), std::string::npos) << "told twice";
      EXPECT_TRUE(s->Contains(line)) << s->ScreenText();
    } else {
      EXPECT_EQ(raw.find("das Terminal hat"), std::string::npos);
    }
  }
}

TEST(ProgramWithoutTerminal, WritesTheNoMouseLineAndEnds) {
  for (const char* input : {"/dev/null"}) {
    const pty::CapturedRun run = pty::RunWithoutTerminal(kBinary, input, 5s);
    EXPECT_TRUE(run.status.exited && run.status.code == 0) << pty::Describe(run.status);
    EXPECT_TRUE(run.out == "Es ist keine Maus installiert !!!\n" ||
                run.out == "Es ist keine Maus installiert !!!\r\n")
        << "[" << run.out << "]";
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace program
