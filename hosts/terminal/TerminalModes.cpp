// Taking the terminal's modes on and giving them back: at the end, on an end or crash
// signal, and around a stop for job control.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "hosts/terminal/private/HostState.h"

namespace pc::terminal_host {
namespace {

// Keyboard protocol flags pushed (15): disambiguate 1, event types 2, alternate keys 4
// (for the base-layout key), all keys as escape codes 8 (so modifiers and locks are
// reported and plain keys have releases).
constexpr char kPushBytes[] = "\x1b[>15u";
// Mouse reporting for clicks, drags and all motion: each terminal takes the most it
// knows (pterm ignores all motion alone). Keypad transmit mode (DECCKM, DECKPAM) last:
// terminfo describes the keys in that mode, and some terminals (st) send other forms
// outside it.
constexpr char kEnterBytes[] =
    "\x1b[?1049h\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?1h\x1b=";
// CAN first: it ends a sequence a display write may have left unfinished.
constexpr char kPopBytes[] = "\x18\x1b[<u";
constexpr char kLeaveBytes[] =
    "\x18\x1b[?1l\x1b>\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?2026l\x1b[0m\x1b[?25h"
    "\x1b[?1049l";

termios RawFrom(const termios& found) {
  termios raw = found;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// The way out takes at most kLeaveLimitNs, whatever the terminal does: one that reads
// nothing or answers nothing cannot hold an end (or a stop) up. Within it, a display
// write in progress gets kDisplayWaitNs to finish, and output the terminal has not taken
// after kDropAfterNs is discarded to make room for the bytes that give it back.
constexpr std::int64_t kLeaveLimitNs = 500'000'000;
constexpr std::int64_t kDisplayWaitNs = 100'000'000;
constexpr std::int64_t kDropAfterNs = 200'000'000;
constexpr std::int64_t kNever = INT64_MAX;
// Primary device attributes: every terminal answers, after everything sent before it.
constexpr char kAskBytes[] = "\x1b[c";

int LeaveFd() {
  return g.terminalFd >= 0 ? g.terminalFd : STDOUT_FILENO;
}

// Writes `count` bytes without ever blocking on the terminal. While none of them has gone
// out, output still queued at `dropAt` is discarded (the frames of a screen being left);
// at `deadline` the rest is given up. True when all went out without waiting.
bool WriteBounded(const void* data, std::size_t count, std::int64_t dropAt, std::int64_t deadline) {
  const int fd = LeaveFd();
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::size_t total = count;
  bool waited = false;
  const timespec pause{0, 1'000'000};
  while (count > 0) {
    const ssize_t n = write(fd, p, count);
    if (n > 0) {
      p += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    const std::int64_t now = MonotonicNs();
    if (now >= deadline) return false;
    if (now >= dropAt && count == total) tcflush(fd, TCOFLUSH);
    waited = true;
    nanosleep(&pause, nullptr);
  }
  return !waited;
}

// Reads and drops the terminal's input until its answer to kAskBytes, at most until
// `deadline`; the input thread, draining too, may be the one that reads it.
bool AwaitAnswer(std::int64_t deadline) {
  AnswerScanner scanner;
  while (!g.drainAnswered.load()) {
    const std::int64_t left = deadline - MonotonicNs();
    if (left <= 0) return false;
    if (g.terminalFd < 0) {
      const timespec pause{0, 1'000'000};
      nanosleep(&pause, nullptr);
      continue;
    }
    pollfd p{g.terminalFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left / 1'000'000 + 1, 5))) <= 0)
      continue;
    std::uint8_t buffer[256];
    const ssize_t n = read(g.terminalFd, buffer, sizeof buffer);
    if (n > 0 && scanner.Feed(buffer, static_cast<std::size_t>(n))) return true;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
  return true;
}

// The terminal as it was found, by `startNs + kLeaveLimitNs`. The keyboard protocol is
// popped before the alternate screen is left: each screen has its own stack. Then a
// round trip: mouse reports and keys already on their way when the terminal switched
// reporting off come before its answer and are dropped, and what is left in the input
// queue is flushed, so nothing meant for the program reaches the shell. A terminal that
// did not take the leave at once is not asked (its answer would come to the shell), nor
// is one that never answered. The display must be closed already; `displayDone`: it was
// not left waiting for the terminal to take a frame.
void GiveBack(std::int64_t startNs, bool displayDone) {
  const std::int64_t deadline = startNs + kLeaveLimitNs;
  g.drainAnswered.store(false);
  g.draining.store(true);
  char leave[sizeof kPopBytes + sizeof kLeaveBytes + sizeof kAskBytes];
  std::size_t length = 0;
  const auto add = [&](const char* bytes, std::size_t count) {
    std::memcpy(leave + length, bytes, count);
    length += count;
  };
  if (g.kittyPushed.load()) add(kPopBytes, sizeof kPopBytes - 1);
  add(kLeaveBytes, sizeof kLeaveBytes - 1);
  const bool promptly = WriteBounded(leave, length, startNs + kDropAfterNs, deadline);
  bool answered = false;
  if (promptly && displayDone && g.answersQueries.load() &&
      WriteBounded(kAskBytes, sizeof kAskBytes - 1, kNever, deadline)) {
    answered = AwaitAnswer(deadline);
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
  // Output that could not drain is not waited for.
  tcsetattr(STDIN_FILENO, answered ? TCSADRAIN : TCSANOW, &g.savedTermios);
}

// Raw mode and the modes again, and the whole screen repainted. `push`: the keyboard
// protocol was popped on the way out and goes back on.
void TakeBack(bool push) {
  g.draining.store(false);
  const termios raw = RawFrom(g.savedTermios);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  WriteAll(STDOUT_FILENO, kEnterBytes, sizeof kEnterBytes - 1);
  if (push && g.kittyPushed.load()) WriteAll(STDOUT_FILENO, kPushBytes, sizeof kPushBytes - 1);
  ReopenDisplay();
}

// Stops the process as the signal's default action does and returns once it has been
// continued in the foreground. Continued in the background (bg), the terminal is the
// shell's: stop again, as a background job that wants the terminal does. End signals
// get through meanwhile; they find the terminal given back and leave it so.
void StopUntilForeground(int signal) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigset_t open;
  sigemptyset(&open);
  sigaddset(&open, signal);
  sigaddset(&open, SIGTTOU);
  sigaddset(&open, SIGCONT);
  for (int s : kEndSignals) sigaddset(&open, s);
  sigset_t before;
  pthread_sigmask(SIG_UNBLOCK, &open, &before);
  for (int stop = signal;; stop = SIGTTOU) {
    struct sigaction ours {};
    sigaction(stop, &dfl, &ours);
    if (!g.continued.load()) raise(stop);
    // The kernel discards a stop signal's default action in a process group no shell
    // watches (orphaned, like a session of its own); stop all the same, kill -CONT works.
    if (!g.continued.load()) raise(SIGSTOP);
    sigaction(stop, &ours, nullptr);
    if (!InBackground()) break;
    g.continued.store(false);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// SIGTSTP, SIGTTIN, SIGTTOU: the terminal back as on the way out, stop, and on SIGCONT
// take it over again. Runs with the host's signals and the end signals blocked, so
// neither an interrupt (which may end the program) nor the final restore can run on
// this thread in the middle of a switch.
void OnStopSignal(int signal) {
  const int savedErrno = errno;
  g.continued.store(false);
  int state = kHeld;
  // Anything else: the process is on its way out, let it go.
  if (g.terminalState.compare_exchange_strong(state, kSwitching)) {
    const std::int64_t start = MonotonicNs();
    GiveBack(start, CloseDisplay(kGatePaused, start + kDisplayWaitNs));
    g.terminalState.store(kReleased);
    StopUntilForeground(signal);
    state = kReleased;
    if (g.terminalState.compare_exchange_strong(state, kSwitching)) {
      // The settings as found now are the ones to give back next time.
      termios found{};
      if (tcgetattr(STDIN_FILENO, &found) == 0) g.savedTermios = found;
      TakeBack(true);
      g.terminalState.store(kHeld);
    }
    signal_clock::DropTickBacklog();
  }
  errno = savedErrno;
}

// SIGCONT outside a stop of our own (SIGSTOP cannot be caught): whoever had the terminal
// meanwhile may have reset its settings or drawn over the screen. The keyboard protocol
// was never popped, so it is not pushed again.
void OnContinueSignal(int) {
  const int savedErrno = errno;
  g.continued.store(true);
  int state = kHeld;
  if (g.terminalState.compare_exchange_strong(state, kSwitching)) {
    CloseDisplay(kGatePaused, MonotonicNs() + kDisplayWaitNs);
    TakeBack(false);
    g.terminalState.store(kHeld);
    signal_clock::DropTickBacklog();
  }
  errno = savedErrno;
}

// SIGTERM, SIGHUP, SIGINT and crashes: give the terminal back, then die of the signal.
void OnFatalSignal(int signal) {
  RestoreTerminal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void InstallJobControl() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, kTimerSignal);
  sigaddset(&sa.sa_mask, kInterruptSignal);
  sigaddset(&sa.sa_mask, SIGCONT);
  for (int s : kEndSignals) sigaddset(&sa.sa_mask, s);
  for (int s : kStopSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnStopSignal;
  for (int s : kStopSignals) sigaction(s, &sa, nullptr);
  sa.sa_handler = OnContinueSignal;
  sigaction(SIGCONT, &sa, nullptr);
}

}  // namespace

bool InBackground() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground > 0 && foreground != getpgrp();
}

// Gives the terminal back for good. Async-signal-safe. The first caller does the work; a
// later one (an end signal during a normal end, a crash on another thread) waits until it
// is done, so nobody ends the process on a half-restored terminal; so does one that
// finds a stop or a resume under way. Every signal but the crash signals stays blocked
// from here on: the process is on its way out, and a tick or an end signal arriving now
// must not run in the middle of the restore.
void RestoreTerminal() {
  if (!g.terminal) return;
  sigset_t quiet;
  sigfillset(&quiet);
  for (int s : kCrashSignals) sigdelset(&quiet, s);
  pthread_sigmask(SIG_BLOCK, &quiet, nullptr);
  const timespec pause{0, 100'000};
  for (int waited = 0;; ++waited) {
    int state = g.terminalState.load();
    if ((state == kHeld || state == kReleased) &&
        g.terminalState.compare_exchange_strong(state, kClosing)) {
      const std::int64_t start = MonotonicNs();
      const bool displayDone = CloseDisplay(kGateClosed, start + kDisplayWaitNs);
      // Released: given back already, when it stopped.
      if (state == kHeld) GiveBack(start, displayDone);
      const std::size_t pending = g.pendingLength.load();
      if (pending > 0) WriteBounded(g.pendingOutput, pending, kNever, start + kLeaveLimitNs);
      g.terminalState.store(kClosed);
      return;
    }
    if (state == kClosed || waited >= 5000) return;
    nanosleep(&pause, nullptr);
  }
}

bool EnterModes() {
  if (tcgetattr(STDIN_FILENO, &g.savedTermios) != 0) return false;
  char name[256];
  if (g.terminalFd < 0 && ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) {
    g.terminalFd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  const termios raw = RawFrom(g.savedTermios);
  g.terminal = true;  // from here on, every way out restores
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    g.terminal = false;
    if (g.terminalFd >= 0) close(g.terminalFd);
    g.terminalFd = -1;
    return false;
  }
  InstallJobControl();
  WriteAll(STDOUT_FILENO, kEnterBytes, sizeof kEnterBytes - 1);
  return true;
}

void WriteAfterLeaving(int fd, const void* data, std::size_t count) {
  struct stat target {};
  struct stat terminal {};
  if (g.terminalFd >= 0 && fstat(fd, &target) == 0 && fstat(g.terminalFd, &terminal) == 0 &&
      S_ISCHR(target.st_mode) && target.st_rdev == terminal.st_rdev) {
    WriteBounded(data, count, kNever, MonotonicNs() + kLeaveLimitNs);
  } else {
    WriteAll(fd, data, count);
  }
}

void PushKeyboardProtocol() {
  g.kittyPushed.store(true);  // before the push, so a restore racing it pops
  WriteAll(STDOUT_FILENO, kPushBytes, sizeof kPushBytes - 1);
}

void InstallEndHandlers() {
  for (int s : kEndSignals) Install(s, OnFatalSignal, SA_RESTART);
  for (int s : kCrashSignals) Install(s, OnFatalSignal, SA_RESTART);
}

}  // namespace pc::terminal_host
