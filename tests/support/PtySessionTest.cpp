// The harness checked against a shell, so that a failing program test points at the
// program and not at the terminal it runs in.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/PtySession.h"

namespace {

using namespace std::chrono_literals;

// Replaces whatever args the caller set and keeps the other options, so a test can pass its own
// settings along with a script.
pty::Options Script(const std::string& script, pty::Options options = {}) {
  options.args = {"-c", script};
  return options;
}

TEST(PtySession, ScreenTextCursorAndColours) {
  // The escape counts from 1 and CellAt from 0, so 2;5 is cell (1, 4). The three octal bytes are ╔
  // in UTF-8, and 170 is 0xAA. The closing sleep keeps the shell alive while the screen is read.
  pty::PtySession s("/bin/sh", Script("printf '\\033[2;5H\\033[38;2;170;0;0;48;2;0;0;170;5m"
                                      "\\342\\225\\224x\\033[0m'; sleep 5"));
  ASSERT_TRUE(s.WaitForText("╔x", 3s)) << s.ScreenText();
  EXPECT_EQ(s.Row(1).substr(0, 4), "    ");
  pty::Cell c = s.CellAt(1, 4);
  EXPECT_EQ(c.text, "╔");
  EXPECT_EQ(c.fg, 0xAA0000u);
  EXPECT_EQ(c.bg, 0x0000AAu);
  EXPECT_FALSE(c.fgDefault);
  EXPECT_TRUE(c.blink);
  EXPECT_EQ(s.CursorRow(), 1);
  // Two glyphs written from column 4 leave the cursor at 6, a cell not yet written.
  EXPECT_EQ(s.CursorCol(), 6);
  EXPECT_TRUE(s.CellAt(1, 6).fgDefault);
}

// The pop comes in two reads, split after its ESC.
TEST(PtySession, ModesFollowTheProgram) {
  pty::PtySession s("/bin/sh", Script("printf '\\033[?1049h\\033[?25l\\033[?1003h\\033[?1006h"
                                      "\\033[>11u\\033'; sleep 0.3; printf '[<u\\033[?1003l"
                                      "\\033[?25h\\033[?1049lend'; sleep 5"));
  ASSERT_TRUE(s.WaitFor([&] { return s.AltScreen(); }, 3s));
  EXPECT_FALSE(s.CursorVisible());
  EXPECT_EQ(s.MouseMode(), 3);
  EXPECT_EQ(s.KittyStack(), std::vector<int>{11});
  // The text follows the resets in the output, so once it shows they have all been processed.
  ASSERT_TRUE(s.WaitForText("end", 3s));
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.MouseMode(), 0);
  EXPECT_TRUE(s.KittyStack().empty());
}

// The replies arrive on the program's input in the order the queries were sent.
TEST(PtySession, AnswersQueries) {
  struct Case {
    bool kitty;
    const char* expect;
  } cases[] = {{false, "\\033[?1;2c"}, {true, "\\033[?0u\\033[?1;2c"}};
  for (const auto& c : cases) {
    pty::Options o;
    // With the kitty query unanswered, the 7 bytes read are exactly the ESC[?1;2c reply. A stray
    // kitty reply would come first and break the match. With it answered, 5 + 7 = 12 bytes.
    o.answerKittyQuery = c.kitty;
    // Raw mode so the replies are not echoed; od shows what came back.
    pty::PtySession s("/bin/sh", Script("stty raw -echo; printf '\\033[?u\\033[c'; "
                                        "dd bs=1 count=" +
                                            std::string(c.kitty ? "12" : "7") +
                                            " 2>/dev/null | od -c | head -1; sleep 5",
                                        o));
    std::string expect =
        c.kitty ? "033   [   ?   0   u 033   [   ?   1   ;   2   c" : "033   [   ?   1   ;   2   c";
    EXPECT_TRUE(s.WaitForText(expect, 3s)) << c.kitty << "\n" << s.ScreenText();
  }
}

TEST(PtySession, KeysAndMouseReachTheProgram) {
  // dd must get exactly what is sent before od prints: 4 bytes for Page Down, 10 for the mouse
  // report and 1 for Escape.
  pty::PtySession s("/bin/sh",
                    Script("stty raw -echo; dd bs=1 count=15 2>/dev/null | od -c | head -2; "
                           "sleep 5"));
  // Gives stty time to take effect; before that, input is echoed and held until a line ends.
  s.Pump(100ms);
  s.SendKey(pty::Key::PageDown);
  // Row 2, column 9 goes out counted from 1 and column first, as 10;3.
  s.SendMousePress(2, 9, pty::MouseButton::Right);
  s.SendKey(pty::Key::Escape);
  ASSERT_TRUE(s.WaitForText("033   [   6   ~ 033   [   <   2   ;   1   0   ;   3", 3s))
      << s.ScreenText();
  EXPECT_TRUE(s.WaitForText("M 033", 3s)) << s.ScreenText();
}

TEST(PtySession, TermiosAndExitStatus) {
  pty::PtySession s("/bin/sh", Script("stty raw -echo; exit 3"));
  pty::ExitStatus st = s.WaitExit(3s);
  ASSERT_TRUE(st.exited) << pty::Describe(st);
  EXPECT_EQ(st.code, 3);
  std::string diff;
  // Raw mode without echo clears flags in c_lflag, so the difference must name that field.
  EXPECT_FALSE(pty::SameTermios(s.TermiosAtStart(), s.CurrentTermios(), &diff));
  EXPECT_NE(diff.find("c_lflag"), std::string::npos) << diff;
}

TEST(PtySession, SignalsResizeAndHangup) {
  {
    // The shell runs a trap only between commands, hence the short sleeps in the loop.
    pty::PtySession s("/bin/sh", Script("trap 'stty size; sleep 5' WINCH; stty size; "
                                        "while :; do sleep 0.05; done"));
    // The first size is printed after the trap is set, so the resize cannot come too early.
    ASSERT_TRUE(s.WaitForText("25 80", 3s));
    s.Resize(30, 100);
    EXPECT_TRUE(s.WaitForText("30 100", 3s)) << s.ScreenText();
    s.Signal(SIGTERM);
    pty::ExitStatus st = s.WaitExit(3s);
    EXPECT_TRUE(st.signaled && st.signal == SIGTERM) << pty::Describe(st);
  }
  {
    // Sleeps longer than WaitExit waits, so only the hangup can end it in time.
    pty::PtySession s("/bin/sh", Script("sleep 10"));
    s.Pump(50ms);
    s.Hangup();
    pty::ExitStatus st = s.WaitExit(3s);
    EXPECT_TRUE(st.signaled && st.signal == SIGHUP) << pty::Describe(st);
  }
}

TEST(PtySession, RunWithoutTerminal) {
  pty::CapturedRun run = pty::RunWithoutTerminal(
      "/bin/sh", "/dev/null", 3s,
      {"-c", "test -t 0 || echo no-tty; tty >/dev/null 2>&1 || echo no-ctty; echo e >&2; exit 4"});
  // The script's last command sets the status, whatever the earlier tests returned.
  EXPECT_TRUE(run.status.exited && run.status.code == 4) << pty::Describe(run.status);
  EXPECT_EQ(run.out, "no-tty\nno-ctty\n");
  EXPECT_EQ(run.err, "e\n");
}

}  // namespace
