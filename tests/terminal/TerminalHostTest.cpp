// The terminal host in a real process under a pseudo-terminal: it shows the screen,
// delivers keys and mouse, keeps time, and gives the terminal back on every way out.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hosts/terminal/TerminalHost.h"
#include "tests/support/PtySession.h"

namespace {

using namespace std::chrono_literals;

const std::string kDemo = HOST_DEMO_PATH;

// The terminal as it was found: main screen, no mouse reporting, normal keypad, cursor
// visible, no keyboard protocol left pushed, the same settings.
void ExpectRestored(const pty::PtySession& s) {
  EXPECT_FALSE(s.AltScreen());
  EXPECT_EQ(s.MouseMode(), 0);
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(s.KittyStack().empty());
  std::string difference;
  EXPECT_TRUE(pty::SameTermios(s.TermiosAtStart(), s.CurrentTermios(), &difference)) << difference;
  const std::string& raw = s.RawOutput();
  const std::size_t leave = raw.rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_GT(leave, raw.rfind("\x1b[?1049h"));
  // Mouse reporting for clicks, drags and all motion (each terminal takes the most it
  // knows), off in reverse order after the last time it was switched on; the cursor
  // shown.
  const std::size_t mouseOn = raw.rfind("\x1b[?1000h\x1b[?1002h\x1b[?1003h");
  ASSERT_NE(mouseOn, std::string::npos);
  const std::size_t mouseOff = raw.rfind("\x1b[?1003l\x1b[?1002l\x1b[?1000l");
  EXPECT_TRUE(mouseOff != std::string::npos && mouseOff > mouseOn);
  EXPECT_GT(raw.rfind("\x1b[?1006l"), raw.rfind("\x1b[?1006h"));
  // Keypad transmit mode (cursor keys and keypad) off again.
  EXPECT_NE(raw.rfind("\x1b[?1h\x1b="), std::string::npos);
  EXPECT_GT(raw.rfind("\x1b[?1l\x1b>"), raw.rfind("\x1b[?1h\x1b="));
  const std::size_t shown = raw.rfind("\x1b[?25h");
  ASSERT_NE(shown, std::string::npos);
  const std::size_t hidden = raw.rfind("\x1b[?25l");
  EXPECT_TRUE(hidden == std::string::npos || shown > hidden);
}

void ExpectDemoScreen(pty::PtySession& s) {
  ASSERT_TRUE(s.WaitForText("HOST DEMO", 3s)) << s.ScreenText();
  EXPECT_TRUE(s.AltScreen());
  EXPECT_EQ(s.MouseMode(), 3);
  const pty::Cell title = s.CellAt(0, 0);
  EXPECT_EQ(title.text, "H");
  EXPECT_EQ(title.fg, 0xFFFFFFu);
  EXPECT_EQ(title.bg, 0x0000AAu);
  EXPECT_TRUE(s.WaitForRow(5, "                    ╔════╗", 1s)) << s.ScreenText();
  EXPECT_EQ(s.Row(6).substr(0, 38), "                    ║☺☻♥♦║");
  EXPECT_EQ(s.CellAt(5, 20).fg, 0xFFFF55u);
  // Every character code as its glyph, none as a control.
  EXPECT_EQ(s.CellAt(10, 13).text, "♪");
  EXPECT_EQ(s.CellAt(11, 63).text, "⌂");
  EXPECT_EQ(s.CellAt(12, 49).text, "▒");
  EXPECT_EQ(s.CellAt(13, 1).text, "┴");
  EXPECT_TRUE(s.WaitFor(
      [&] { return s.CursorVisible() && s.CursorRow() == 5 && s.CursorCol() == 10; }, 1s));
}

TEST(TerminalHost, ShowsTheScreenAndTypedKeysThenRestoresOnNormalEnd) {
  pty::PtySession s(kDemo);
  ExpectDemoScreen(s);
  EXPECT_TRUE(s.KittyStack().empty());
  // A typed "A" arrives as left Shift and the A key, German style.
  s.SendBytes("A");
  EXPECT_TRUE(s.WaitForText("keys: 2A 1E 9E AA", 2s)) << s.ScreenText();
  s.SendBytes("q");
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited) << pty::Describe(status);
  EXPECT_EQ(status.code, 0);
  ExpectRestored(s);
}

TEST(TerminalHost, KeyboardProtocolIsPushedAndPoppedBeforeLeavingTheAlternateScreen) {
  pty::Options options;
  options.answerKittyQuery = true;
  pty::PtySession s(kDemo, options);
  ExpectDemoScreen(s);
  ASSERT_TRUE(s.WaitFor([&] { return !s.KittyStack().empty(); }, 1s));
  EXPECT_EQ(s.KittyStack().back(), 15);
  // Physical keys: Shift down, a down and up, Shift up.
  s.SendBytes("\x1b[57441;2u\x1b[97:65;2u\x1b[97:65;2:3u\x1b[57441;1:3u");
  EXPECT_TRUE(s.WaitForText("keys: 2A 1E 9E AA", 2s)) << s.ScreenText();
  s.SendBytes("\x1b[113u");  // q
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  ExpectRestored(s);
  const std::string& raw = s.RawOutput();
  const std::size_t pop = raw.rfind("\x1b[<u");
  ASSERT_NE(pop, std::string::npos);
  EXPECT_LT(pop, raw.rfind("\x1b[?1049l"));
  EXPECT_GT(pop, raw.find("\x1b[>15u"));
}

TEST(TerminalHost, CtrlCPlaysThePauseKey) {
  pty::PtySession s(kDemo);
  ExpectDemoScreen(s);
  s.SendKey(pty::Key::CtrlC);
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  ExpectRestored(s);
}

// The Pause key ends the program from inside the keyboard interrupt, and the exit
// procedures free memory there. An interrupt that lands while the foreground is inside
// the allocator must not free into it (which would hang or corrupt the heap), so every
// run ends at once.
TEST(TerminalHost, CtrlCWhileTheForegroundAllocatesEndsEveryTime) {
  pty::Options options;
  options.args = {"heap"};
  int hung = 0;
  for (int run = 0; run < 20; ++run) {
    pty::PtySession s(kDemo, options);
    ASSERT_TRUE(s.WaitForRow(4, "heap", 3s)) << s.ScreenText();
    s.PumpFor(std::chrono::milliseconds(run % 5 * 7));
    s.SendKey(pty::Key::CtrlC);
    const pty::ExitStatus status = s.WaitExit(5s);
    if (!status.exited) {
      ++hung;
      continue;
    }
    EXPECT_EQ(status.code, 0) << "run " << run;
    ExpectRestored(s);
  }
  EXPECT_EQ(hung, 0) << "runs of 20 that did not end";
}

TEST(TerminalHost, MouseReportsArriveInDriverPixels) {
  pty::PtySession s(kDemo);
  ExpectDemoScreen(s);
  s.SendMousePress(24, 79, pty::MouseButton::Right);
  EXPECT_TRUE(s.WaitForText("mouse 0278 00C0 2", 2s)) << s.ScreenText();
  s.SendMouseDrag(3, 4, pty::MouseButton::Right);
  EXPECT_TRUE(s.WaitForText("mouse 0020 0018 2", 2s)) << s.ScreenText();
  s.SendMouseRelease(3, 4, pty::MouseButton::Right);
  EXPECT_TRUE(s.WaitForText("mouse 0020 0018 0", 2s)) << s.ScreenText();
  s.SendMouseMove(1, 2);
  EXPECT_TRUE(s.WaitForText("mouse 0010 0008 0", 2s)) << s.ScreenText();
  s.SendMousePress(1, 2, pty::MouseButton::Left);
  EXPECT_TRUE(s.WaitForText("mouse 0010 0008 1", 2s)) << s.ScreenText();
}

TEST(TerminalHost, KeysComeAsTheTerminalsTerminfoEntryDescribesThem) {
  pty::Options options;
  options.term = "rxvt-unicode";
  pty::PtySession s(kDemo, options);
  ExpectDemoScreen(s);
  // rxvt-unicode's Shift+Home: Shift held around the Home key.
  s.SendBytes("\x1b[7$");
  EXPECT_TRUE(s.WaitForText("keys: 2A E0 47 E0 C7 AA", 2s)) << s.ScreenText();
  s.SendBytes("q");
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
}

// Whether the output erases a run of cells (ECH, `CSI n X`).
bool Erases(const std::string& out) {
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    if (end > at + 2 && end < out.size() && out[end] == 'X') return true;
  }
  return false;
}

// Runs of blanks are erased only where the terminal's terminfo entry says that erased
// cells take the background colour (bce); elsewhere (GNU screen, tmux) they would come
// out in the terminal's default colours, so they are written as blanks.
TEST(TerminalHost, BlanksAreErasedOnlyWhereTheTerminalErasesInColour) {
  struct Case {
    const char* term;
    bool erases;
  };
  for (const Case c : {Case{"xterm-256color", true}, Case{"rxvt-unicode", true},
                       Case{"screen", false}, Case{"tmux-256color", false}}) {
    SCOPED_TRACE(c.term);
    pty::Options options;
    options.term = c.term;
    pty::PtySession s(kDemo, options);
    ExpectDemoScreen(s);
    // Row 1 is blank in white on blue from end to end.
    EXPECT_EQ(s.CellAt(1, 40).bg, 0x0000AAu);
    EXPECT_EQ(Erases(s.RawOutput()), c.erases);
    s.SendBytes("q");
    const pty::ExitStatus status = s.WaitExit(3s);
    EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  }
}

TEST(TerminalHost, ResizeRepaints) {
  pty::PtySession s(kDemo);
  ExpectDemoScreen(s);
  s.Resize(30, 100);
  EXPECT_TRUE(s.WaitForText("HOST DEMO", 2s));
  s.Resize(10, 40);
  EXPECT_TRUE(s.WaitForRow(6, "                    ║☺☻♥♦║", 2s)) << s.ScreenText();
  EXPECT_TRUE(s.WaitForRow(0, "HOST DEMO", 2s)) << s.ScreenText();
}

TEST(TerminalHost, EndSignalsRestoreTheTerminalAndKillWithTheSameSignal) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    pty::PtySession s(kDemo);
    ExpectDemoScreen(s);
    s.Signal(signal);
    const pty::ExitStatus status = s.WaitExit(3s);
    EXPECT_TRUE(status.signaled) << pty::Describe(status);
    EXPECT_EQ(status.signal, signal);
    ExpectRestored(s);
  }
}

// An end signal that arrives while a normal end is restoring the terminal must not cut
// the restore short. The window is made wide by not reading: the display blocks in a
// write, so the restore waits for it while the signal comes.
TEST(TerminalHost, EndSignalDuringTheRestoreWaitsForIt) {
  pty::Options options;
  options.args = {"flood"};
  pty::PtySession s(kDemo, options);
  ASSERT_TRUE(s.WaitForText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3s)) << s.ScreenText();
  std::this_thread::sleep_for(300ms);  // output backs up: the display is stuck in write()
  s.SendBytes("q");
  std::this_thread::sleep_for(50ms);  // the Q has started the normal end
  s.Signal(SIGTERM);
  const pty::ExitStatus status = s.WaitExit(5s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  ExpectRestored(s);
}

// A terminal that stalls in the middle of a frame has had the frame's opening bracket of
// synchronized output and not its close, and the rest cannot drain. The leave drops what
// is queued to make room for itself, and closes the bracket: a terminal left waiting for
// it would show nothing more, the shell's prompt included.
TEST(TerminalHost, TheLeaveClosesAFrameTheTerminalWasLeftIn) {
  pty::Options options;
  options.args = {"flood"};
  pty::PtySession s(kDemo, options);
  ASSERT_TRUE(s.WaitForText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3s)) << s.ScreenText();
  const auto inAFrame = [&] {
    const std::string& raw = s.RawOutput();
    const std::size_t opened = raw.rfind("\x1b[?2026h");
    const std::size_t closed = raw.rfind("\x1b[?2026l");
    return opened != std::string::npos && (closed == std::string::npos || closed < opened);
  };
  // Stalled at the end of a frame; the next one, larger than the terminal's queue, backs
  // up. The terminal then takes the first few bytes of it, and stalls again.
  s.StopReading();
  s.PumpFor(200ms);
  for (int i = 0; i < 10 && (i == 0 || !inAFrame()); ++i) ASSERT_GT(s.PumpBytes(64), 0u);
  ASSERT_TRUE(inAFrame()) << "not in a frame";
  s.FillTerminalQueue();
  s.SendBytes("q");
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  s.ResumeReading();
  s.PumpFor(100ms);
  ExpectRestored(s);
  EXPECT_FALSE(inAFrame()) << "synchronized output left on";
}

TEST(TerminalHost, CrashRestoresTheTerminal) {
  pty::Options options;
  options.args = {"crash"};
  pty::PtySession s(kDemo, options);
  ExpectDemoScreen(s);
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.signaled) << pty::Describe(status);
  EXPECT_EQ(status.signal, SIGSEGV);
  ExpectRestored(s);
}

TEST(TerminalHost, RunTimeErrorIsToldOnTheRestoredTerminal) {
  pty::Options options;
  options.args = {"error"};
  pty::PtySession s(kDemo, options);
  ExpectDemoScreen(s);
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited) << pty::Describe(status);
  EXPECT_EQ(status.code, 7);
  ExpectRestored(s);
  const std::size_t message = s.RawOutput().find("run-time error 7");
  ASSERT_NE(message, std::string::npos);
  EXPECT_GT(message, s.RawOutput().rfind("\x1b[?1049l"));
  EXPECT_TRUE(s.Contains("run-time error 7"));
}

TEST(TerminalHost, TerminalGoingAwayEndsLikeAHangup) {
  pty::PtySession s(kDemo);
  ExpectDemoScreen(s);
  s.Hangup();
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.signaled) << pty::Describe(status);
  EXPECT_EQ(status.signal, SIGHUP);
}

// A terminal that answers no query at all (not even device attributes): the host waits
// a moment, then goes on with the plain keyboard.
TEST(TerminalHost, TerminalThatAnswersNothingStillWorks) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    execl(kDemo.c_str(), kDemo.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string raw;
  const auto readFor = [&](std::chrono::milliseconds limit, const std::string& until) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (raw.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      raw.append(buffer, static_cast<std::size_t>(n));
    }
    return raw.find(until) != std::string::npos;
  };
  EXPECT_TRUE(readFor(3000ms, "HOST DEMO"));
  EXPECT_NE(raw.find("\x1b[?u"), std::string::npos);
  ASSERT_EQ(write(master, "q", 1), 1);
  EXPECT_TRUE(readFor(3000ms, "\x1b[?1049l"));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(raw.find("\x1b[>15u"), std::string::npos);
  close(master);
}

// Keys typed while the host waits for the terminal's answers at start-up are kept for the
// program, up to the 1024 the host holds (what the keyboard's queue could take anyway);
// the rest is dropped, a key at a time: every key kept arrives with its release.
TEST(TerminalHost, KeysTypedDuringTheStartUpQueryAreKeptWholeUpToALimit) {
  pty::PtySession s(kDemo);
  s.SetAnswering(false);  // the answer comes below, after the keys
  ASSERT_TRUE(s.WaitFor([&] { return s.RawOutput().find("\x1b[c") != std::string::npos; }, 3s));
  s.SendBytes(std::string(2000, 'a') + "\x1b[?1;2c");
  s.SetAnswering(true);
  ExpectDemoScreen(s);
  s.WaitQuiet(200ms, 3s);
  unsigned makes = 0;
  unsigned breaks = 0;
  ASSERT_EQ(std::sscanf(s.Row(8).c_str(), "makes %x breaks %x", &makes, &breaks), 2) << s.Row(8);
  EXPECT_EQ(makes, breaks);
  EXPECT_GT(makes, 0u);
  EXPECT_LE(makes, 1024u);
  // And the keyboard works on.
  s.SendBytes("q");
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
}

// Keys typed while the host waits for the terminal's answers, and after it, until the
// program has its keyboard handler in place, wait for that handler: the machine's own
// would drop them (a Ctrl+C typed then did nothing).
TEST(TerminalHost, KeysTypedBeforeTheProgramsKeyboardHandlerReachIt) {
  pty::Options options;
  options.args = {"late"};
  pty::PtySession s(kDemo, options);
  s.SetAnswering(false);
  ASSERT_TRUE(s.WaitFor([&] { return s.RawOutput().find("\x1b[c") != std::string::npos; }, 3s));
  s.SendBytes("ab\x1b[?1;2c");
  s.SetAnswering(true);
  s.SendBytes("cd");  // the demo halts for 0.3 s before it takes keys
  ExpectDemoScreen(s);
  EXPECT_TRUE(s.WaitForText("keys: 1E 9E 30 B0 2E AE 20 A0", 2s)) << s.ScreenText();
  s.SendKey(pty::Key::CtrlC);
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  ExpectRestored(s);
}

// The first frame is the program's first screen: not the blank one the machine starts
// with, which would only flash before it and hold it back by the frame spacing.
TEST(TerminalHost, TheFirstFrameIsTheProgramsFirstScreen) {
  pty::Options options;
  options.args = {"late"};  // 0.3 s of the blank screen before the demo draws its own
  pty::PtySession s(kDemo, options);
  ExpectDemoScreen(s);
  const std::string& raw = s.RawOutput();
  const std::size_t entered = raw.find("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos);
  // One full paint (its clear), and "HOST DEMO" in it.
  const std::size_t cleared = raw.find("\x1b[2J", entered);
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_EQ(raw.find("\x1b[2J", cleared + 1), std::string::npos) << "painted twice";
  const std::size_t frameEnd = raw.find("\x1b[?2026l", cleared);
  EXPECT_LT(raw.find("HOST DEMO", cleared), frameEnd);
  s.SendBytes("q");
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
}

TEST(TerminalHost, WithoutATerminalNothingOfItIsTouched) {
  const pty::CapturedRun run = pty::RunWithoutTerminal(kDemo, "/dev/null", 3s);
  EXPECT_TRUE(run.status.exited && run.status.code == 0) << pty::Describe(run.status);
  EXPECT_EQ(run.out, "no terminal\n");
  EXPECT_EQ(run.err, "");
}

TEST(TerminalHost, DumbTerminalIsLeftAlone) {
  pty::Options options;
  options.term = "dumb";
  pty::PtySession s(kDemo, options);
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  EXPECT_EQ(s.RawOutput().find('\x1b'), std::string::npos) << s.RawOutput();
  EXPECT_TRUE(s.Contains("no terminal"));
  std::string difference;
  EXPECT_TRUE(pty::SameTermios(s.TermiosAtStart(), s.CurrentTermios(), &difference)) << difference;
}

TEST(TerminalHost, TimerKeepsTheProgrammedRate) {
  const pty::CapturedRun run = pty::RunWithoutTerminal(kDemo, "/dev/null", 10s, {"timer"});
  ASSERT_TRUE(run.status.exited && run.status.code == 0) << pty::Describe(run.status) << run.err;
  unsigned ticks = 0;
  double seconds = 0;
  double rate = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str(), "ticks %u seconds %lf rate %lf", &ticks, &seconds, &rate),
            3)
      << run.out;
  std::printf("timer at divisor 256: %u ticks in %.4f s (%.1f per second)\n", ticks, seconds,
              ticks / seconds);
  EXPECT_GE(ticks / seconds, 4000);
  EXPECT_LE(ticks / seconds, 5300);
  EXPECT_NEAR(rate, 1193181.67 / 65536, 0.001);
}

// ---- job control ------------------------------------------------------------------

bool RawMode(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_iflag & ICRNL) == 0;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// While the program is stopped, another full-screen program runs and draws over the
// alternate screen, and the shell writes its line: only a full repaint hides that.
constexpr const char* kOtherProgram = "\x1b[?1049h\x1b[2J\x1b[Hanother program\x1b[?1049l$ fg\r\n";

TEST(TerminalHost, StopSignalsGiveTheTerminalBackAndContinueTakesItOverAgain) {
  struct Case {
    int signal;
    bool kitty;
  };
  for (const Case c :
       {Case{SIGTSTP, true}, Case{SIGTSTP, false}, Case{SIGTTIN, false}, Case{SIGTTOU, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.kitty ? ", keyboard protocol" : ""));
    pty::Options options;
    options.answerKittyQuery = c.kitty;
    pty::PtySession s(kDemo, options);
    ExpectDemoScreen(s);
    if (c.kitty) {
      ASSERT_TRUE(s.WaitFor([&] { return s.KittyStack().size() == 1; }, 1s));
    }

    s.Signal(c.signal);
    const int stoppedBy = s.WaitStopped(3s);
    // A session of its own has no job-control shell, so the stop may come as SIGSTOP.
    ASSERT_TRUE(stoppedBy == c.signal || stoppedBy == SIGSTOP) << stoppedBy << s.ScreenText();
    s.PumpFor(50ms);
    ExpectRestored(s);
    if (c.kitty) {
      const std::string& raw = s.RawOutput();
      EXPECT_LT(raw.rfind("\x1b[<u"), raw.rfind("\x1b[?1049l"));
      EXPECT_GT(raw.rfind("\x1b[<u"), raw.rfind("\x1b[>15u"));
    }
    s.WriteToTerminal(kOtherProgram);
    ASSERT_FALSE(s.Poll().has_value());

    s.Signal(SIGCONT);
    ExpectDemoScreen(s);
    EXPECT_FALSE(s.Contains("another program")) << s.ScreenText();
    EXPECT_TRUE(s.WaitFor([&] { return RawMode(s.CurrentTermios()); }, 1s));
    if (c.kitty) {
      ASSERT_TRUE(s.WaitFor([&] { return s.KittyStack().size() == 1; }, 1s));
      EXPECT_EQ(s.KittyStack().back(), 15);
      // Shift and a, as physical keys.
      s.SendBytes("\x1b[57441;2u\x1b[97:65;2u\x1b[97:65;2:3u\x1b[57441;1:3u");
    } else {
      // Still raw: Ctrl+Z is a key (Ctrl and the German Z key), not a stop.
      s.SendBytes("\x1a");
      EXPECT_TRUE(s.WaitForText("keys: 1D 15 95 9D", 2s)) << s.ScreenText();
      EXPECT_EQ(s.WaitStopped(200ms), 0);
      s.SendBytes("A");
    }
    EXPECT_TRUE(s.WaitForText("2A 1E 9E AA", 2s)) << s.ScreenText();

    s.SendBytes(c.kitty ? "\x1b[113u" : "q");
    const pty::ExitStatus status = s.WaitExit(3s);
    EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
    ExpectRestored(s);
    // Taken over twice and given back twice (the third pair is the other program's).
    EXPECT_EQ(Count(s.RawOutput(), "\x1b[?1049h"), 3u);
    EXPECT_EQ(Count(s.RawOutput(), "\x1b[?1049l"), 3u);
  }
}

// The end of the program while it is stopped: an end signal finds the terminal given back
// and leaves it so; a key typed meanwhile ends it once it has taken the terminal again.
TEST(TerminalHost, EndingWhileStoppedRestoresTheTerminalOnce) {
  struct Case {
    const char* name;
    bool signal;  // SIGTERM, else the Q key
  };
  for (const Case c : {Case{"SIGTERM", true}, Case{"Q key", false}}) {
    SCOPED_TRACE(c.name);
    pty::Options options;
    options.answerKittyQuery = true;
    pty::PtySession s(kDemo, options);
    ExpectDemoScreen(s);
    ASSERT_TRUE(s.WaitFor([&] { return s.KittyStack().size() == 1; }, 1s));
    s.Signal(SIGTSTP);
    ASSERT_NE(s.WaitStopped(3s), 0);
    s.PumpFor(50ms);
    const std::size_t stoppedAt = s.RawOutput().size();
    if (c.signal) {
      s.Signal(SIGTERM);
    } else {
      s.SendBytes("q");  // the protocol is popped: a plain key
    }
    s.PumpFor(100ms);
    ASSERT_FALSE(s.Poll().has_value()) << "ended while stopped";
    s.Signal(SIGCONT);
    const pty::ExitStatus status = s.WaitExit(3s);
    ExpectRestored(s);
    const std::string& raw = s.RawOutput();
    if (c.signal) {
      EXPECT_TRUE(status.signaled && status.signal == SIGTERM) << pty::Describe(status);
      EXPECT_EQ(raw.find("\x1b[?1049h", stoppedAt), std::string::npos) << "taken again to leave";
      EXPECT_EQ(raw.find("\x1b[?1049l", stoppedAt), std::string::npos) << "left twice";
    } else {
      EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
      EXPECT_EQ(Count(raw, "\x1b[?1049h"), 2u);
      EXPECT_EQ(Count(raw, "\x1b[?1049l"), 2u);
      EXPECT_EQ(Count(raw, "\x1b[<u"), 2u);
    }
  }
}

// SIGSTOP cannot be caught: the terminal stays as it was while stopped. Whoever had it
// meanwhile may have put its own settings back and drawn over the screen, so SIGCONT
// takes it over again, without pushing the keyboard protocol a second time.
TEST(TerminalHost, ContinueAfterAnUncaughtStopTakesTheTerminalBack) {
  pty::Options options;
  options.answerKittyQuery = true;
  pty::PtySession s(kDemo, options);
  ExpectDemoScreen(s);
  ASSERT_TRUE(s.WaitFor([&] { return s.KittyStack().size() == 1; }, 1s));
  s.Signal(SIGSTOP);
  ASSERT_EQ(s.WaitStopped(3s), SIGSTOP);
  s.SetTermios(s.TermiosAtStart());
  s.WriteToTerminal("\x1b[2J\x1b[Hshell was here");
  ASSERT_TRUE(s.Contains("shell was here"));
  s.Signal(SIGCONT);
  EXPECT_TRUE(s.WaitFor([&] { return RawMode(s.CurrentTermios()); }, 2s));
  ExpectDemoScreen(s);
  EXPECT_FALSE(s.Contains("shell was here")) << s.ScreenText();
  s.PumpFor(100ms);
  EXPECT_EQ(s.KittyStack().size(), 1u);
  s.SendBytes("\x1b[113u");  // q
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  ExpectRestored(s);
}

// The ticks that fell due while stopped are dropped, not delivered in a burst on SIGCONT;
// the clock runs on at its rate afterwards.
TEST(TerminalHost, TicksDueWhileStoppedAreNotCaughtUp) {
  using Clock = std::chrono::steady_clock;
  pty::Options options;
  options.args = {"ticks"};
  pty::PtySession s(kDemo, options);
  ASSERT_TRUE(s.WaitForText("ticks ", 3s)) << s.ScreenText();
  const auto ticksShown = [&] { return std::stoul(s.Row(4).substr(6, 8), nullptr, 16); };
  const double rate = 1193181.67 / 4096;
  s.PumpFor(300ms);
  const auto start = Clock::now();
  const unsigned long before = ticksShown();
  s.Signal(SIGTSTP);
  ASSERT_NE(s.WaitStopped(3s), 0);
  const auto stopped = Clock::now();
  s.PumpFor(1000ms);
  s.Signal(SIGCONT);
  const auto continued = Clock::now();
  ASSERT_TRUE(s.WaitFor([&] { return s.AltScreen() && s.Contains("ticks "); }, 2s));
  s.PumpFor(500ms);
  const unsigned long after = ticksShown();
  const double running = std::chrono::duration<double>(Clock::now() - start).count() -
                         std::chrono::duration<double>(continued - stopped).count();
  const double counted = static_cast<double>(after - before);
  std::printf("%.0f ticks in %.3f s of running (%.0f expected), stopped %.3f s\n", counted, running,
              running * rate, std::chrono::duration<double>(continued - stopped).count());
  // Caught up, a quarter of a second would come on top (73 ticks); allow for the screen
  // showing the count a frame late.
  EXPECT_LE(counted, running * rate + 30);
  EXPECT_GE(counted, 0.5 * rate * 0.7);
}

// The number in columns [from, from + 20) of a row the idle demo writes; -1 for none.
long long Field(const pty::PtySession& s, int row, int from) {
  long long value = -1;
  std::sscanf(s.Row(row).substr(static_cast<std::size_t>(from), 20).c_str(), "%lld", &value);
  return value;
}

// While the foreground is halted the clock delivers its ticks late and together, and
// nothing the program can see may suffer: the count keeps real time, every pass still
// comes at its tick (late by less than a pass period on the whole), and a key that
// arrives is taken at once by a pass the clock runs ahead to (the demo's hint names the
// next pass), or without the hint by the next pass on its tick, in short batches.
TEST(TerminalHost, IdleClockKeepsItsCountAndServesAKeyAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    long long medianUs;  // key to its pass
  };
  // Without the hint a key waits for the next pass on the grid, anywhere within a pass
  // period; what is bounded there is that the pass is not late on top (the worst wait).
  for (const Case& c : {Case{"hint", {"idle"}, 3'000}, Case{"no hint", {"idle", "nohint"}, 21'700}}) {
    SCOPED_TRACE(c.name);
    pty::Options options;
    options.args = c.args;
    pty::PtySession s(kDemo, options);
    ASSERT_TRUE(s.WaitForText("idle", 3s)) << s.ScreenText();
    s.PumpFor(1500ms);  // at rest

    std::vector<long long> waits;  // microseconds from a key's arrival to its pass
    std::mt19937 random(101);
    std::uniform_int_distribution<int> pause(60, 260);
    for (int i = 0; i < 16; ++i) {
      s.SendBytes("a");
      ASSERT_TRUE(s.WaitFor([&] { return Field(s, 17, 7) == i + 1; }, 2s)) << s.ScreenText();
      waits.push_back(Field(s, 17, 28));
      // Out of step with the passes, as a user's keys are.
      s.PumpFor(std::chrono::milliseconds(pause(random)));
    }
    ASSERT_TRUE(s.WaitFor([&] { return s.Row(18).rfind("count", 0) == 0; }, 2s)) << s.ScreenText();
    const long long counted = Field(s, 18, 7);
    const long long due = Field(s, 18, 28);
    const long long passes = Field(s, 15, 7);
    const long long meanLateUs = Field(s, 15, 28);
    const long long lastPassTick = Field(s, 15, 63);
    std::sort(waits.begin(), waits.end());
    std::printf("%s: ticks %lld of %lld due; %lld passes, late %lld us on average; key to pass: "
                "median %lld us, worst %lld us\n",
                c.name, counted, due, passes, meanLateUs, waits[waits.size() / 2], waits.back());
    // Right after a key the count may be ahead by up to the pass it ran ahead to.
    EXPECT_LE(counted, due + 110);
    EXPECT_GE(counted, due - 1);
    EXPECT_EQ(passes * 101, lastPassTick);  // one pass at every 101st tick, none lost
    EXPECT_LT(meanLateUs, 21'700);
    EXPECT_LT(waits[waits.size() / 2], c.medianUs);
    EXPECT_LT(waits.back(), 25'000);
    s.SendBytes("q");
    const pty::ExitStatus status = s.WaitExit(3s);
    EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  }
}

// A handler that enables interrupts lets the next tick in, as the PC does: the clock's
// signals are blocked while their handlers run (so that they never pile up inside one),
// and opened where a handler enables interrupts, with the foreground running or halted.
TEST(TerminalHost, ATickNestsInAHandlerThatEnabledInterrupts) {
  pty::Options options;
  options.args = {"nest"};
  pty::PtySession s(kDemo, options);
  ASSERT_TRUE(s.WaitForText("nest", 3s)) << s.ScreenText();
  ASSERT_TRUE(s.WaitFor([&] { return Field(s, 4, 5) >= 40; }, 5s)) << s.ScreenText();
  EXPECT_EQ(Field(s, 4, 15), 0) << "a handler waited in vain for the next tick";
  EXPECT_EQ(Field(s, 4, 25), 2) << "nested deeper than the handler that let it in";
  s.SendBytes("q");
  const pty::ExitStatus status = s.WaitExit(3s);
  EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
}

TEST(ShortTerminalLineFor, NamesWhatWasMissing) {
  struct Case {
    int columns, rows;
    const char* expected;
  };
  const Case cases[] = {
      {80, 25, ""},
      {132, 50, ""},
      {0, 0, ""},  // no size known
      {80, 24, "damen: das Terminal hat 24 Zeilen, die letzte Zeile fehlte; 80×25 zeigt alles\n"},
      {80, 20,
       "damen: das Terminal hat 20 Zeilen, die letzten 5 Zeilen fehlten; 80×25 zeigt alles\n"},
      {80, 1,
       "damen: das Terminal hat 1 Zeile, die letzten 24 Zeilen fehlten; 80×25 zeigt alles\n"},
      {79, 25, "damen: das Terminal hat 79 Spalten, die letzte Spalte fehlte; 80×25 zeigt alles\n"},
      {60, 40,
       "damen: das Terminal hat 60 Spalten, die letzten 20 Spalten fehlten; 80×25 zeigt alles\n"},
      {79, 24,
       "damen: das Terminal hat 24 Zeilen und 79 Spalten, die letzte Zeile und die letzte "
       "Spalte fehlten; 80×25 zeigt alles\n"},
      {1, 10,
       "damen: das Terminal hat 10 Zeilen und 1 Spalte, die letzten 15 Zeilen und die letzten "
       "79 Spalten fehlten; 80×25 zeigt alles\n"},
  };
  for (const Case& c : cases) {
    const pc::ShortTerminalLine line = pc::ShortTerminalLineFor("damen", c.columns, c.rows);
    EXPECT_EQ(std::string(line.text, line.length), c.expected) << c.columns << "×" << c.rows;
  }
}

// The line comes once, after the terminal is given back, for the size the terminal has
// at the end: a user who made it large enough meanwhile has seen everything.
TEST(TerminalHost, AShortTerminalIsToldAfterTheEnd) {
  struct Case {
    int rows, cols;
    std::optional<std::pair<int, int>> resizedTo;
    const char* expected;  // empty: no line
  };
  const Case cases[] = {
      {24,
       80,
       {},
       "host_demo: das Terminal hat 24 Zeilen, die letzte Zeile fehlte; 80×25 zeigt alles"},
      {25,
       70,
       {},
       "host_demo: das Terminal hat 70 Spalten, die letzten 10 Spalten fehlten; 80×25 zeigt alles"},
      {25, 80, {}, ""},
      {24, 80, std::pair{25, 80}, ""},
      {25, 80, std::pair{22, 80},
       "host_demo: das Terminal hat 22 Zeilen, die letzten 3 Zeilen fehlten; 80×25 zeigt alles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "×" + std::to_string(c.rows));
    pty::Options options;
    options.rows = c.rows;
    options.cols = c.cols;
    pty::PtySession s(kDemo, options);
    ASSERT_TRUE(s.WaitForText("HOST DEMO", 3s)) << s.ScreenText();
    if (c.resizedTo) {
      s.Resize(c.resizedTo->first, c.resizedTo->second);
      s.PumpFor(100ms);
    }
    s.SendBytes("q");
    const pty::ExitStatus status = s.WaitExit(3s);
    EXPECT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
    // After the leave (and its question to the terminal), on the shell's screen.
    const std::string& raw = s.RawOutput();
    std::string after = raw.substr(raw.rfind("\x1b[?1049l") + 8);
    if (after.rfind("\x1b[c", 0) == 0) after.erase(0, 3);
    EXPECT_EQ(after, *c.expected != 0 ? std::string(c.expected) + "\r\n" : "");
  }
}

TEST(ColourModeFor, FollowsTermAndColorTerm) {
  struct Case {
    const char* term;
    const char* colorTerm;
    pc::term::ColourMode expected;
  };
  const Case cases[] = {
      {"linux", "truecolor", pc::term::ColourMode::Palette16},
      {"xterm-256color", "truecolor", pc::term::ColourMode::TrueColour},
      {"xterm", "24bit", pc::term::ColourMode::TrueColour},
      {"xterm-256color", nullptr, pc::term::ColourMode::Palette256},
      {"screen-256color", "", pc::term::ColourMode::Palette256},
      {"xterm", nullptr, pc::term::ColourMode::Palette16},
      {nullptr, nullptr, pc::term::ColourMode::Palette16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::ColourModeFor(c.term, c.colorTerm), c.expected)
        << (c.term ? c.term : "null") << " / " << (c.colorTerm ? c.colorTerm : "null");
  }
}

}  // namespace
