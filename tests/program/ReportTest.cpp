// damen --report: the report the window shows, as a text on standard output, in either
// encoding; and the ways writing it can fail.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Cp437.h"
#include "tests/program/ProgramFixture.h"

namespace program {
namespace {

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

pty::ExitStatus Decode(int st) {
  pty::ExitStatus status;
  status.exited = WIFEXITED(st);
  status.code = status.exited ? WEXITSTATUS(st) : -1;
  status.signaled = WIFSIGNALED(st);
  status.signal = status.signaled ? WTERMSIG(st) : 0;
  return status;
}

struct ReportRun {
  pty::ExitStatus status;
  std::string err;
  std::string firstLine;  // when standard output is a pipe read up to its first line end
};

// `damen args` with standard output on `stdoutFd` (-1: closed), or on a pipe of which the
// first line is read before the read end is closed. Standard error is captured.
ReportRun RunReport(const std::vector<std::string>& args, int stdoutFd, bool readOneLine = false,
                    bool ignorePipeSignal = false) {
  int err[2];
  int out[2] = {-1, -1};
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  if (readOneLine) {
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int target = readOneLine ? out[1] : stdoutFd;
    if (target < 0) {
      close(STDOUT_FILENO);
    } else {
      dup2(target, STDOUT_FILENO);
    }
    dup2(err[1], STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    signal(SIGPIPE, ignorePipeSignal ? SIG_IGN : SIG_DFL);
    std::vector<std::string> all{kBinary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(kBinary, argv.data());
    _exit(127);
  }
  close(err[1]);
  ReportRun run;
  if (readOneLine) {
    close(out[1]);
    char ch = 0;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') run.firstLine += ch;
    close(out[0]);  // the reader goes, as head does after its line
  }
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
    run.err.append(buffer, static_cast<std::size_t>(n));
  }
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  run.status = Decode(st);
  return run;
}

TEST(ReportOption, Utf8IsTheWindowsReportLineForLine) {
  const pty::CapturedRun run = pty::RunWithoutTerminal(kBinary, "/dev/null", 30s, {"--report"});
  ASSERT_TRUE(run.status.exited && run.status.code == 0) << pty::Describe(run.status);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string>& report = ExpectedReport();
  ASSERT_EQ(report.size(), 1749u);
  EXPECT_EQ(report.back(), kSummary);
  EXPECT_EQ(run.out, Joined(report, "\n"));
}

TEST(ReportOption, Cp437HasThePcsBytesAndCrLf) {
  const pty::CapturedRun run =
      pty::RunWithoutTerminal(kBinary, "/dev/null", 30s, {"--report", "--encoding", "cp437"});
  ASSERT_TRUE(run.status.exited && run.status.code == 0) << pty::Describe(run.status);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines;
  for (const std::string& line : ExpectedReport()) lines.push_back(cp437::FromUtf8(line));
  EXPECT_EQ(run.out, Joined(lines, "\r\n"));
  // The box drawing is the PC's single bytes: ╔ is C9h, ═ CDh.
  EXPECT_NE(run.out.find("       \xC9\xCD\xCD\xCB"), std::string::npos);
}

// On a terminal the report is text like any other: no mode set, no screen switched.
TEST(ReportOption, TerminalUntouched) {
  pty::Options options;
  options.args = {"--report"};
  pty::PtySession s(kBinary, options);
  const pty::ExitStatus status = s.WaitExit(30s);
  ASSERT_TRUE(status.exited && status.code == 0) << pty::Describe(status);
  std::string expected;
  for (const std::string& line : ExpectedReport()) expected += line + "\r\n";
  EXPECT_EQ(s.RawOutput(), expected);
  std::string difference;
  EXPECT_TRUE(pty::SameTermios(s.TermiosAtStart(), s.CurrentTermios(), &difference)) << difference;
}

// A reader that goes after the first line ends the writer quietly, the way the pipe
// signal ends any filter, whether or not the caller had that signal ignored.
TEST(ReportOption, ClosedPipeEndsQuietly) {
  for (const bool ignored : {false, true}) {
    const ReportRun run = RunReport({"--report"}, -1, true, ignored);
    EXPECT_EQ(run.firstLine, ExpectedReport()[0]) << ignored;
    EXPECT_TRUE(run.status.signaled && run.status.signal == SIGPIPE)
        << ignored << ": " << pty::Describe(run.status);
    EXPECT_EQ(run.err, "") << ignored;
  }
}

TEST(ReportOption, HeadTakesTheFirstLine) {
  const std::string command = std::string("'") + kBinary + "' --report | head -n 1";
  const pty::CapturedRun run =
      pty::RunWithoutTerminal("/bin/sh", "/dev/null", 30s, {"-c", command});
  EXPECT_TRUE(run.status.exited && run.status.code == 0) << pty::Describe(run.status);
  EXPECT_EQ(run.out, ExpectedReport()[0] + "\n");
  EXPECT_EQ(run.err, "");
}

// Any other failure to write: one line on standard error and exit code 1, for the report
// as for the help and the version.
TEST(ReportOption, WriteErrorsGiveOneLineAndCodeOne) {
  struct Case {
    std::vector<std::string> args;
    bool full;  // /dev/full, else standard output closed
    std::string err;
  };
  const std::string prefix = "damen: Schreibfehler auf der Standardausgabe: ";
  const Case cases[] = {
      {{"--report"}, true, prefix + "No space left on device\n"},
      {{"--report", "--encoding=cp437"}, true, prefix + "No space left on device\n"},
      {{"--report"}, false, prefix + "Bad file descriptor\n"},
      {{"--help"}, true, prefix + "No space left on device\n"},
      {{"--version"}, false, prefix + "Bad file descriptor\n"},
  };
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const Case& c : cases) {
    const ReportRun run = RunReport(c.args, c.full ? full : -1);
    EXPECT_TRUE(run.status.exited && run.status.code == 1)
        << testing::PrintToString(c.args) << ": " << pty::Describe(run.status);
    EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.args);
  }
  close(full);
}

}  // namespace
}  // namespace program
