#include "platform/terminal/TerminalHost.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/Cp437.h"
#include "platform/terminal/InputDecoder.h"
#include "platform/terminal/KeyPlayer.h"

namespace pc {
namespace {

constexpr int kTimerSignal = SIGALRM;
constexpr int kInterruptSignal = SIGUSR1;
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Job control: give the terminal back and stop; take it over again when continued.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Keyboard protocol flags pushed: disambiguate 1, event types 2, alternate keys 4 (for
// the base-layout key), all keys as escape codes 8 (so modifiers and locks are reported
// and plain keys have releases).
constexpr int kKeyboardFlags = 1 | 2 | 4 | 8;
constexpr std::int64_t kQueryTimeoutMs = 100;
constexpr std::int64_t kIdleBatchNs = 2'000'000;  // timer period while halted
constexpr std::int64_t kMinFrameNs = 8'000'000;   // at most about 120 frames a second
// A backlog of ticks (the process was stopped, say) is delivered up to this much time;
// beyond that it is dropped rather than replayed as a storm.
constexpr double kMaxBacklogSeconds = 0.25;

constexpr char kEnterBytes[] = "\x1b[?1049h\x1b[?1003h\x1b[?1006h";
constexpr char kQueryBytes[] = "\x1b[?u\x1b[c";
constexpr char kPushBytes[] = "\x1b[>15u";
// CAN first: it ends a sequence a display write may have left unfinished.
constexpr char kPopBytes[] = "\x18\x1b[<u";
constexpr char kLeaveBytes[] = "\x18\x1b[?1006l\x1b[?1003l\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void WriteAll(int fd, const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    const ssize_t n = write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
}

// Everything the signal handlers touch. Fields written by the foreground and read by
// handlers on the same thread are atomics (lock-free) so each access is one step.
struct State {
  TerminalHost* host = nullptr;
  pthread_t mainThread{};
  bool terminal = false;  // the terminal was taken over
  termios savedTermios{};
  std::atomic<bool> kittyPushed{false};  // pushed whenever the terminal is ours
  // Who has the terminal (TerminalState). The final restore and a stop both claim it by
  // compare-and-swap from a settled state; whoever finds it passing waits.
  std::atomic<int> terminalState{0};
  std::atomic<bool> continued{false};  // SIGCONT seen since the last stop signal
  // The display thread's write permission: 0 idle, 1 writing, 2 closed for good,
  // 3 paused while the terminal is given back for a stop.
  std::atomic<int> displayGate{0};

  // Clock.
  std::atomic<bool> timerRunning{false};
  std::atomic<double> ticksPerSecond{1193181.67 / 65536};
  std::atomic<std::int64_t> timerBaseNs{0};
  std::atomic<std::uint64_t> ticksDelivered{0};
  std::atomic<std::uint32_t> timerEpoch{0};
  std::atomic<bool> halted{false};
  std::atomic<bool> slowTimer{false};

  // Display.
  int wakePipe[2] = {-1, -1};
  std::atomic<bool> wakePending{false};
  std::atomic<bool> resizePending{true};
  term::ColourMode colours = term::ColourMode::Palette16;

  // Standard output while the terminal is ours: kept for after the restore.
  std::uint8_t pendingOutput[2048] = {};
  std::atomic<std::size_t> pendingLength{0};
};

State g;

enum TerminalState : int {
  kHeld,       // ours: raw mode, alternate screen, mouse reporting
  kSwitching,  // being given back for a stop, or taken over again after one
  kReleased,   // given back while the process is stopped
  kClosing,    // being given back for good
  kClosed,
};

static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

void BlockHostSignals(sigset_t* old) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, kTimerSignal);
  sigaddset(&set, kInterruptSignal);
  pthread_sigmask(SIG_BLOCK, &set, old);
}

// ---- the clock ------------------------------------------------------------------

std::int64_t FastPeriodNs() {
  return static_cast<std::int64_t>(1e9 / g.ticksPerSecond.load());
}

void SetTimerPeriod(std::int64_t periodNs) {
  periodNs = std::max<std::int64_t>(periodNs, 1000);
  itimerval t{};
  t.it_interval.tv_sec = static_cast<time_t>(periodNs / 1'000'000'000);
  t.it_interval.tv_usec = static_cast<suseconds_t>((periodNs % 1'000'000'000) / 1000);
  t.it_value = t.it_interval;
  setitimer(ITIMER_REAL, &t, nullptr);
}

void OnTimerSignal(int) {
  const int savedErrno = errno;
  const std::uint32_t epoch = g.timerEpoch.load();
  const double rate = g.ticksPerSecond.load();
  const double elapsed = static_cast<double>(MonotonicNs() - g.timerBaseNs.load()) * 1e-9;
  const auto due = static_cast<std::uint64_t>(std::max(0.0, elapsed * rate));
  const auto backlog = static_cast<std::uint64_t>(std::ceil(kMaxBacklogSeconds * rate));
  if (due > g.ticksDelivered.load() + backlog) g.ticksDelivered.store(due - backlog);
  // A nested delivery (a tick inside a handler that enabled interrupts) takes its share
  // from the same count, so every tick is delivered once.
  while (g.timerEpoch.load() == epoch) {
    std::uint64_t delivered = g.ticksDelivered.load();
    if (delivered >= due) break;
    if (!g.ticksDelivered.compare_exchange_strong(delivered, delivered + 1)) continue;
    TimerTick();
  }
  if (!g.halted.load() && g.slowTimer.load()) {
    g.slowTimer.store(false);
    SetTimerPeriod(FastPeriodNs());
  }
  errno = savedErrno;
}

void OnInterruptSignal(int) {
  const int savedErrno = errno;
  ServiceInterrupts();
  errno = savedErrno;
}

// ---- leaving and coming back ----------------------------------------------------

void WakeDisplay() {
  if (g.wakePipe[1] < 0) return;
  if (!g.wakePending.exchange(true)) {
    const char byte = 'd';
    const ssize_t ignored = write(g.wakePipe[1], &byte, 1);
    (void)ignored;
  }
}

termios RawFrom(const termios& found) {
  termios raw = found;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Keeps the display out of the terminal (gate 2 for good, 3 for a stop), after waiting a
// moment for a write in progress to finish.
void CloseDisplay(int gate) {
  const timespec pause{0, 100'000};
  for (int i = 0; i < 2000; ++i) {
    int expected = 0;
    if (g.displayGate.compare_exchange_strong(expected, gate) || expected >= 2) break;
    nanosleep(&pause, nullptr);
  }
  g.displayGate.store(gate);
}

// The terminal as it was found. The keyboard protocol is popped before the alternate
// screen is left: each screen has its own stack.
void GiveBack() {
  if (g.kittyPushed.load()) WriteAll(STDOUT_FILENO, kPopBytes, sizeof kPopBytes - 1);
  WriteAll(STDOUT_FILENO, kLeaveBytes, sizeof kLeaveBytes - 1);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g.savedTermios);
}

// Raw mode and the modes again, and the whole screen repainted. `push`: the keyboard
// protocol was popped on the way out and goes back on.
void TakeBack(bool push) {
  const termios raw = RawFrom(g.savedTermios);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  WriteAll(STDOUT_FILENO, kEnterBytes, sizeof kEnterBytes - 1);
  if (push && g.kittyPushed.load()) WriteAll(STDOUT_FILENO, kPushBytes, sizeof kPushBytes - 1);
  int paused = 3;
  g.displayGate.compare_exchange_strong(paused, 0);
  g.resizePending.store(true);
  g.wakePending.store(false);
  WakeDisplay();
}

// The PC was stopped as well: what fell due meanwhile is dropped, not caught up in a burst.
void DropTickBacklog() {
  const double elapsed = static_cast<double>(MonotonicNs() - g.timerBaseNs.load()) * 1e-9;
  const auto due = static_cast<std::uint64_t>(std::max(0.0, elapsed * g.ticksPerSecond.load()));
  std::uint64_t delivered = g.ticksDelivered.load();
  while (delivered < due && !g.ticksDelivered.compare_exchange_weak(delivered, due)) {
  }
}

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
      CloseDisplay(2);
      if (state == kHeld) GiveBack();  // released: given back already, when it stopped
      const std::size_t pending = g.pendingLength.load();
      if (pending > 0) WriteAll(STDOUT_FILENO, g.pendingOutput, pending);
      g.terminalState.store(kClosed);
      return;
    }
    if (state == kClosed || waited >= 5000) return;
    nanosleep(&pause, nullptr);
  }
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
    CloseDisplay(3);
    GiveBack();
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
    DropTickBacklog();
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
    CloseDisplay(3);
    TakeBack(false);
    g.terminalState.store(kHeld);
    DropTickBacklog();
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

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(signal, &sa, nullptr);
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

void InstallHandlers() {
  Install(kTimerSignal, OnTimerSignal, SA_NODEFER | SA_RESTART);
  Install(kInterruptSignal, OnInterruptSignal, SA_NODEFER | SA_RESTART);
  for (int s : kEndSignals) Install(s, OnFatalSignal, SA_RESTART);
  for (int s : kCrashSignals) Install(s, OnFatalSignal, SA_RESTART);
}

void StartClock() {
  sigset_t old;
  BlockHostSignals(&old);
  g.ticksPerSecond.store(TimerRate());
  g.timerBaseNs.store(MonotonicNs());
  g.ticksDelivered.store(0);
  g.timerEpoch.fetch_add(1);
  g.timerRunning.store(true);
  SetTimerPeriod(FastPeriodNs());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// ---- the terminal threads -------------------------------------------------------

std::int64_t NowMs() {
  return MonotonicNs() / 1'000'000;
}

void OnWindowChange(int) {
  const int savedErrno = errno;
  g.resizePending.store(true);
  g.wakePending.store(false);
  WakeDisplay();
  errno = savedErrno;
}

void DisplayLoop() {
  term::FrameEncoder encoder(g.colours);
  term::TextFrame frame;
  DisplaySnapshot snapshot{};
  std::vector<std::uint8_t> out;
  out.reserve(64 * 1024);
  std::uint64_t shownGeneration = ~std::uint64_t{0};
  std::int64_t lastFrameNs = 0;
  bool dirty = true;
  for (;;) {
    int timeoutMs = -1;
    if (dirty) {
      const std::int64_t wait = lastFrameNs + kMinFrameNs - MonotonicNs();
      timeoutMs = wait > 0 ? static_cast<int>(wait / 1'000'000 + 1) : 0;
    }
    pollfd p{g.wakePipe[0], POLLIN, 0};
    if (poll(&p, 1, timeoutMs) > 0) {
      char drain[64];
      while (read(g.wakePipe[0], drain, sizeof drain) > 0) {
      }
      dirty = true;
      continue;  // recompute the wait: changes come in bursts, one frame takes them all
    }
    if (!dirty) continue;
    dirty = false;
    if (g.displayGate.load() == 2) return;
    if (g.resizePending.exchange(false)) {
      winsize ws{};
      if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        encoder.SetTerminalSize(ws.ws_col, ws.ws_row);
      }
      encoder.Invalidate();
      shownGeneration = ~std::uint64_t{0};
    }
    g.wakePending.store(false);
    TakeDisplaySnapshot(snapshot);
    if (snapshot.generation == shownGeneration) continue;
    shownGeneration = snapshot.generation;
    std::memcpy(frame.cells, snapshot.cells, sizeof frame.cells);
    frame.cursorVisible = snapshot.cursorVisible;
    frame.cursorOffset = snapshot.cursorOffset;
    out.clear();
    encoder.Encode(frame, out);
    if (out.empty()) continue;
    int expected = 0;
    if (!g.displayGate.compare_exchange_strong(expected, 1)) {
      if (expected == 2) return;
      // Paused for a stop: this frame never got out, so the next one paints everything.
      g.resizePending.store(true);
      continue;
    }
    WriteAll(STDOUT_FILENO, out.data(), out.size());
    // Not a plain store: a restore that gave up waiting has closed the gate meanwhile.
    int writing = 1;
    g.displayGate.compare_exchange_strong(writing, 0);
    lastFrameNs = MonotonicNs();
  }
}

class InputPump {
 public:
  void SetKeyboardProtocol(bool on) {
    decoder_.SetKeyboardProtocol(on);
    player_.SetKeyboardProtocol(on);
  }
  term::InputDecoder& Decoder() { return decoder_; }

  // Hands the events to the devices; true when anything was queued.
  bool Deliver(const std::vector<term::InputEvent>& events) {
    bool queued = false;
    for (const term::InputEvent& e : events) {
      if (e.kind == term::InputKind::Mouse) {
        buttons_ = term::MouseButtonsAfter(buttons_, e);
        const auto x = static_cast<std::uint16_t>(std::min<int>(e.column, kScreenColumnsLast) * 8);
        const auto y = static_cast<std::uint16_t>(std::min<int>(e.row, kScreenRowsLast) * 8);
        QueueMouseReport(x, y, buttons_);
        queued = true;
      } else {
        const term::ScanBytes s = player_.Play(e);
        if (s.count > 0) {
          QueueKeyboardBytes(s.bytes, static_cast<std::size_t>(s.count));
          queued = true;
        }
      }
    }
    return queued;
  }

 private:
  static constexpr int kScreenColumnsLast = 79;
  static constexpr int kScreenRowsLast = 24;
  term::InputDecoder decoder_;
  term::KeyPlayer player_;
  std::uint16_t buttons_ = 0;
};

InputPump* gInput = nullptr;

void InputLoop() {
  std::vector<term::InputEvent> events;
  std::uint8_t buffer[4096];
  for (;;) {
    const std::int64_t wait = gInput->Decoder().MillisecondsUntilTimeout(NowMs());
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, wait < 0 ? -1 : static_cast<int>(wait));
    events.clear();
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EIO && InBackground()) {
        // A background read is refused (SIGTTIN is blocked here) until the shell hands
        // the terminal back; that is not the terminal going away.
        const timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
        continue;
      }
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
      if (n > 0) gInput->Decoder().Feed(buffer, static_cast<std::size_t>(n), NowMs(), events);
    } else {
      gInput->Decoder().Poll(NowMs(), events);
    }
    if (gInput->Deliver(events)) pthread_kill(g.mainThread, kInterruptSignal);
  }
  // The terminal went away: end as a hangup would.
  pthread_kill(g.mainThread, SIGHUP);
}

// Sends the keyboard protocol query and waits for the answers: a flags reply means the
// protocol is there; the device attributes reply (which every terminal sends) ends the
// wait; a terminal that answers nothing gets kQueryTimeoutMs. Keys typed meanwhile are
// kept for the program.
bool QueryKeyboardProtocol(std::vector<term::InputEvent>& typed) {
  WriteAll(STDOUT_FILENO, kQueryBytes, sizeof kQueryBytes - 1);
  const std::int64_t deadline = NowMs() + kQueryTimeoutMs;
  bool supported = false;
  std::vector<term::InputEvent> events;
  for (;;) {
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    std::uint8_t buffer[512];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    events.clear();
    gInput->Decoder().Feed(buffer, static_cast<std::size_t>(n), NowMs(), events);
    bool done = false;
    for (const term::InputEvent& e : events) {
      if (e.kind == term::InputKind::KeyboardFlags) {
        supported = true;
      } else if (e.kind == term::InputKind::DeviceAttributes) {
        done = true;
      } else {
        typed.push_back(e);
      }
    }
    if (done) break;
  }
  return supported;
}

void StartThreads() {
  // The host threads must never take the interrupt signals, the end signals or job
  // control.
  sigset_t set;
  sigset_t old;
  sigemptyset(&set);
  sigaddset(&set, kTimerSignal);
  sigaddset(&set, kInterruptSignal);
  sigaddset(&set, SIGWINCH);
  sigaddset(&set, SIGCONT);
  for (int s : kEndSignals) sigaddset(&set, s);
  for (int s : kStopSignals) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  std::thread(DisplayLoop).detach();
  std::thread(InputLoop).detach();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool TakeTerminal() {
  if (tcgetattr(STDIN_FILENO, &g.savedTermios) != 0) return false;
  const termios raw = RawFrom(g.savedTermios);
  // A stop asked for while the terminal is being taken waits until it is taken.
  sigset_t jobControl;
  sigset_t old;
  sigemptyset(&jobControl);
  for (int s : kStopSignals) sigaddset(&jobControl, s);
  sigaddset(&jobControl, SIGCONT);
  pthread_sigmask(SIG_BLOCK, &jobControl, &old);
  g.terminal = true;  // from here on, every way out restores
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    g.terminal = false;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return false;
  }
  InstallJobControl();
  WriteAll(STDOUT_FILENO, kEnterBytes, sizeof kEnterBytes - 1);

  static InputPump pump;
  gInput = &pump;
  std::vector<term::InputEvent> typed;
  if (QueryKeyboardProtocol(typed)) {
    g.kittyPushed.store(true);  // before the push, so a restore racing it pops
    WriteAll(STDOUT_FILENO, kPushBytes, sizeof kPushBytes - 1);
    pump.SetKeyboardProtocol(true);
  }
  pump.Deliver(typed);

  g.colours = ColourModeFor(getenv("TERM"), getenv("COLORTERM"));
  if (pipe2(g.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) g.wakePipe[0] = g.wakePipe[1] = -1;
  Install(SIGWINCH, OnWindowChange, SA_RESTART);
  StartThreads();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return true;
}

bool IsTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  const char* term = getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

}  // namespace

term::ColourMode ColourModeFor(const char* termName, const char* colorTerm) {
  if (termName != nullptr && std::strcmp(termName, "linux") == 0)
    return term::ColourMode::Palette16;
  if (colorTerm != nullptr &&
      (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0)) {
    return term::ColourMode::TrueColour;
  }
  if (termName != nullptr && std::strstr(termName, "256color") != nullptr) {
    return term::ColourMode::Palette256;
  }
  return term::ColourMode::Palette16;
}

bool TerminalHost::Start() {
  g.host = this;
  g.mainThread = pthread_self();
  AttachHost(this);
  InstallHandlers();
  const bool terminal = IsTerminal() && TakeTerminal();
  SetMousePresent(terminal);
  StartClock();
  if (terminal) WakeDisplay();
  return terminal;
}

void TerminalHost::StartWithoutTerminal() {
  g.host = this;
  g.mainThread = pthread_self();
  AttachHost(this);
  InstallHandlers();
  SetMousePresent(true);
  StartClock();
}

void TerminalHost::DisplayChanged() {
  WakeDisplay();
}

void TerminalHost::TimerRateChanged(double ticksPerSecond) {
  sigset_t old;
  BlockHostSignals(&old);
  g.ticksPerSecond.store(ticksPerSecond);
  if (g.timerRunning.load()) {
    g.timerBaseNs.store(MonotonicNs());
    g.ticksDelivered.store(0);
    g.timerEpoch.fetch_add(1);
    const std::int64_t fast = FastPeriodNs();
    SetTimerPeriod(g.slowTimer.load() ? std::max(fast, kIdleBatchNs) : fast);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TerminalHost::WaitForInterrupt() {
  sigset_t old;
  BlockHostSignals(&old);
  const std::uint64_t before = DeliveredInterrupts();
  g.halted.store(true);
  const std::int64_t fast = FastPeriodNs();
  if (!g.slowTimer.load() && fast < kIdleBatchNs && g.timerRunning.load()) {
    g.slowTimer.store(true);
    SetTimerPeriod(kIdleBatchNs);
  }
  sigset_t wait = old;
  sigdelset(&wait, kTimerSignal);
  sigdelset(&wait, kInterruptSignal);
  while (DeliveredInterrupts() == before) sigsuspend(&wait);
  g.halted.store(false);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TerminalHost::WriteStandardOutput(const std::uint8_t* bytes, std::size_t count) {
  // Code page 437 to UTF-8; control codes stay controls here (this is a line of text,
  // not the screen), and a DOS line end becomes a plain one.
  std::uint8_t out[1024];
  std::size_t length = 0;
  const auto flush = [&] {
    if (length == 0) return;
    if (g.terminal && g.terminalState.load() < kClosing) {
      const std::size_t at = g.pendingLength.load();
      const std::size_t take = std::min(length, sizeof g.pendingOutput - at);
      std::memcpy(g.pendingOutput + at, out, take);
      g.pendingLength.store(at + take);
    } else {
      WriteAll(STDOUT_FILENO, out, length);
    }
    length = 0;
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (length + 4 > sizeof out) flush();
    const std::uint8_t b = bytes[i];
    if (b == '\r' && i + 1 < count && bytes[i + 1] == '\n') continue;
    if (b < 0x80) {
      out[length++] = b;
      continue;
    }
    char glyph[3];
    const int n = cp437::EncodeUtf8(b, glyph);
    for (int k = 0; k < n; ++k) out[length++] = static_cast<std::uint8_t>(glyph[k]);
  }
  flush();
}

void TerminalHost::Exit(std::uint8_t code, const char* message) {
  RestoreTerminal();
  if (message != nullptr) {
    WriteAll(STDERR_FILENO, message, std::strlen(message));
    WriteAll(STDERR_FILENO, "\n", 1);
  }
  _exit(code);
}

}  // namespace pc
