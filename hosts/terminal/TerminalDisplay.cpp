// The display thread: woken through a pipe, it writes each new frame in one write(),
// spaced by the frame pacer, while the gate lets it. A frame the program draws while
// halted (a blink at rest, the answer to a key) the processor thread writes itself when
// its halt ends, if the terminal takes it whole and the pacer lets it go at once: at rest
// the display thread then never wakes, and a key's frame waits for no second thread.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "hosts/terminal/FramePacer.h"
#include "hosts/terminal/TerminalHost.h"
#include "hosts/terminal/TerminfoKeys.h"
#include "hosts/terminal/private/HostState.h"
#include "platform/Host.h"

namespace pc::terminal_host {
namespace {

// The next frame paints everything, at the terminal's current size.
void RepaintWholeScreen() {
  g.resizePending.store(true);
  g.wakePending.store(false);
  WakeDisplay();
}

void OnWindowChange(int) {
  const int savedErrno = errno;
  RepaintWholeScreen();
  errno = savedErrno;
}

// The screen the machine starts with (and video mode 3 clears to): blanks in light grey
// on black. The program draws its first screen over it at once; shown, it would only
// flash, and hold the first real screen back by the frame spacing.
bool PowerOnScreen(const DisplaySnapshot& snapshot) {
  constexpr std::uint8_t kBlank = ' ';
  constexpr std::uint8_t kLightGreyOnBlack = 0x07;
  for (std::size_t i = 0; i < sizeof snapshot.cells; i += 2) {
    if (snapshot.cells[i] != kBlank || snapshot.cells[i + 1] != kLightGreyOnBlack) return false;
  }
  return true;
}

void DrainWakePipe() {
  char drain[64];
  while (read(g.wakePipe[0], drain, sizeof drain) > 0) {
  }
}

// Writes a frame without ever blocking in the terminal: a write blocked there would hold
// it, and no leave could get its bytes in. Waits for room instead, and gives the frame up
// (false) when the gate is closed meanwhile. `woken`: a new frame was asked for.
bool WriteFrame(const std::uint8_t* data, std::size_t count, bool& woken) {
  const int fd = g.terminalFd >= 0 ? g.terminalFd : STDOUT_FILENO;
  while (count > 0) {
    // Before every write, not only when the terminal is full: room can come after the
    // gate closed (the leave drops what is queued), and the rest of a frame written then
    // would land on the shell's screen after the leave.
    if (g.displayGate.load() != kGateWriting) return false;
    const ssize_t n = write(fd, data, count);
    if (n > 0) {
      data += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return true;  // the terminal is gone: nothing to wait for
    pollfd p[2] = {{fd, POLLOUT, 0}, {g.wakePipe[0], POLLIN, 0}};
    if (poll(p, 2, -1) > 0 && (p[1].revents & POLLIN) != 0) {
      DrainWakePipe();
      woken = true;
    }
  }
  return true;
}

}  // namespace

void PrepareDisplay() {
  g.colours = g.colourOverride.value_or(ColourModeFor(getenv("TERM"), getenv("COLORTERM")));
  // Runs of blanks are erased only where the terminal says erased cells keep the colour
  // (GNU screen, for one, erases in the default colours unless told otherwise).
  g.erasesInColour = term::TerminfoErasesInColour(getenv("TERM"));
  if (pipe2(g.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) g.wakePipe[0] = g.wakePipe[1] = -1;
  Install(SIGWINCH, OnWindowChange, SA_RESTART);
}

void WakeDisplay() {
  if (g.wakePipe[1] < 0) return;
  if (!g.wakePending.exchange(true)) {
    const char byte = 'd';
    const ssize_t ignored = write(g.wakePipe[1], &byte, 1);
    (void)ignored;
  }
}

bool CloseDisplay(DisplayGate gate, std::int64_t untilNs) {
  const timespec pause{0, 100'000};
  bool done = true;
  for (;;) {
    int expected = kGateIdle;
    if (g.displayGate.compare_exchange_strong(expected, gate) || expected >= kGateClosed) break;
    if (MonotonicNs() >= untilNs) {
      done = false;
      break;
    }
    nanosleep(&pause, nullptr);
  }
  g.displayGate.store(gate);
  // A display waiting for room in the terminal sees the gate closed and lets go.
  if (g.wakePipe[1] >= 0) {
    const char byte = 'c';
    const ssize_t ignored = write(g.wakePipe[1], &byte, 1);
    (void)ignored;
  }
  return done;
}

void ReopenDisplay() {
  int paused = kGatePaused;
  g.displayGate.compare_exchange_strong(paused, kGateIdle);
  RepaintWholeScreen();
}

namespace {

// What the display has shown, and the frame on its way: the display thread's, and the
// processor thread's at the end of a halt. Never touched in a signal handler.
struct Display {
  std::mutex lock;
  term::FrameEncoder encoder;
  term::TextFrame frame;
  DisplaySnapshot snapshot{};
  std::vector<std::uint8_t> out;
  // A frame the processor thread began and the terminal took only in part: the gate
  // stays open for the display thread to write the rest, from `sent`.
  bool owed = false;
  std::size_t sent = 0;
  std::uint64_t shownGeneration = ~std::uint64_t{0};
  term::FramePacer pacer;
  bool painted = false;  // a frame of the program's own has gone out
};

// Never destroyed: the display thread is detached, and may still hold it at exit.
Display& display = *new Display;

// The next frame into display.out; false when there is nothing new to show.
bool EncodeFrame() {
  Display& d = display;
  if (g.resizePending.exchange(false)) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      d.encoder.SetTerminalSize(ws.ws_col, ws.ws_row);
    }
    d.encoder.Invalidate();
    d.shownGeneration = ~std::uint64_t{0};
  }
  g.wakePending.store(false);
  TakeDisplaySnapshot(d.snapshot);
  if (d.snapshot.generation == d.shownGeneration) return false;
  if (!d.painted && PowerOnScreen(d.snapshot)) return false;
  d.painted = true;
  d.shownGeneration = d.snapshot.generation;
  std::memcpy(d.frame.cells, d.snapshot.cells, sizeof d.frame.cells);
  d.frame.cursorVisible = d.snapshot.cursorVisible;
  d.frame.cursorOffset = d.snapshot.cursorOffset;
  d.out.clear();
  d.encoder.Encode(d.frame, d.out);
  return !d.out.empty();
}

// Not a plain store: a restore that gave up waiting has closed the gate meanwhile.
void LetGateGo() {
  int writing = kGateWriting;
  g.displayGate.compare_exchange_strong(writing, kGateIdle);
}

// The frame at the end of a halt, with this thread's signals kept out; false when it is
// the display thread's to write.
bool WriteFrameHere() {
  Display& d = display;
  if (!d.lock.try_lock()) return false;
  std::lock_guard<std::mutex> locked(d.lock, std::adopt_lock);
  const std::int64_t now = MonotonicNs();
  // The display thread's cases: the first frame, a new size, a frame that must wait, a
  // gate paused for a stop.
  if (!d.painted || g.resizePending.load() || d.pacer.WaitNs(now) > 0) return false;
  int idle = kGateIdle;
  if (!g.displayGate.compare_exchange_strong(idle, kGateWriting)) return false;
  if (!EncodeFrame()) {
    LetGateGo();
    return true;
  }
  const ssize_t n = write(g.terminalFd, d.out.data(), d.out.size());
  if (n == static_cast<ssize_t>(d.out.size())) {
    LetGateGo();
    d.pacer.Sent(now);
    return true;
  }
  // The terminal took less: the display thread writes the rest, with the gate open.
  d.owed = true;
  d.sent = n > 0 ? static_cast<std::size_t>(n) : 0;
  WakeDisplay();  // the frame's encoding took back any wake before it: this one writes
  return true;
}

}  // namespace

void ShowFrameNow() {
  if (g.terminalFd < 0) {
    WakeDisplay();
    return;
  }
  // Nothing on this thread may come in meanwhile: a stop or an end would wait for the
  // gate to close and never see it, and a tick could hold the foreground for the pace
  // with the display thread locked out.
  const sigset_t set = MainThreadSignals();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  if (!WriteFrameHere()) WakeDisplay();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void DisplayLoop() {
  Display& d = display;
  {
    std::lock_guard<std::mutex> locked(d.lock);
    d.encoder = term::FrameEncoder(g.colours);
    d.encoder.SetErasesInColour(g.erasesInColour);
    d.out.reserve(64 * 1024);
  }
  bool dirty = true;
  for (;;) {
    int timeoutMs = -1;
    if (dirty) {
      std::lock_guard<std::mutex> locked(d.lock);
      const std::int64_t wait = d.owed ? 0 : d.pacer.WaitNs(MonotonicNs());
      timeoutMs = wait > 0 ? static_cast<int>(wait / 1'000'000 + 1) : 0;
    }
    pollfd p{g.wakePipe[0], POLLIN, 0};
    if (poll(&p, 1, timeoutMs) > 0) {
      DrainWakePipe();
      dirty = true;
      continue;  // recompute the wait: changes come in bursts, one frame takes them all
    }
    if (!dirty) continue;
    dirty = false;
    std::lock_guard<std::mutex> locked(d.lock);
    if (g.displayGate.load() == kGateClosed) return;
    if (!d.owed) {
      if (!EncodeFrame()) continue;
      int expected = kGateIdle;
      if (!g.displayGate.compare_exchange_strong(expected, kGateWriting)) {
        if (expected == kGateClosed) return;
        // Paused for a stop: this frame never got out, so the next one paints everything.
        g.resizePending.store(true);
        continue;
      }
    }
    bool woken = false;
    const bool rest = d.owed;
    const std::size_t from = rest ? d.sent : 0;
    d.owed = false;
    if (!WriteFrame(d.out.data() + from, d.out.size() - from, woken)) {
      // Cut short for a leave or a stop: after a stop, the next frame paints everything.
      g.resizePending.store(true);
      dirty = true;
      continue;
    }
    // After the rest of a frame, look again: the wake that brought this thread here is
    // taken back only when a frame is encoded, and until then no other would come.
    dirty = dirty || woken || rest;
    LetGateGo();
    d.pacer.Sent(MonotonicNs());
  }
}

}  // namespace pc::terminal_host
