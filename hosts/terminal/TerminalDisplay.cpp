// The display thread: woken through a pipe, it writes each new frame in one write(),
// spaced by the frame pacer, while the gate lets it.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

void DisplayLoop() {
  term::FrameEncoder encoder(g.colours);
  encoder.SetErasesInColour(g.erasesInColour);
  term::TextFrame frame;
  DisplaySnapshot snapshot{};
  std::vector<std::uint8_t> out;
  out.reserve(64 * 1024);
  std::uint64_t shownGeneration = ~std::uint64_t{0};
  term::FramePacer pacer;
  bool dirty = true;
  bool painted = false;  // a frame of the program's own has gone out
  for (;;) {
    int timeoutMs = -1;
    if (dirty) {
      const std::int64_t wait = pacer.WaitNs(MonotonicNs());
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
    if (g.displayGate.load() == kGateClosed) return;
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
    if (!painted && PowerOnScreen(snapshot)) continue;
    painted = true;
    shownGeneration = snapshot.generation;
    std::memcpy(frame.cells, snapshot.cells, sizeof frame.cells);
    frame.cursorVisible = snapshot.cursorVisible;
    frame.cursorOffset = snapshot.cursorOffset;
    out.clear();
    encoder.Encode(frame, out);
    if (out.empty()) continue;
    int expected = kGateIdle;
    if (!g.displayGate.compare_exchange_strong(expected, kGateWriting)) {
      if (expected == kGateClosed) return;
      // Paused for a stop: this frame never got out, so the next one paints everything.
      g.resizePending.store(true);
      continue;
    }
    bool woken = false;
    if (!WriteFrame(out.data(), out.size(), woken)) {
      // Cut short for a leave or a stop: after a stop, the next frame paints everything.
      g.resizePending.store(true);
      dirty = true;
      continue;
    }
    dirty = dirty || woken;
    // Not a plain store: a restore that gave up waiting has closed the gate meanwhile.
    int writing = kGateWriting;
    g.displayGate.compare_exchange_strong(writing, kGateIdle);
    pacer.Sent(MonotonicNs());
  }
}

}  // namespace pc::terminal_host
