// The display thread: woken through a pipe, it writes each new frame in one write(),
// at most about 120 a second, while the gate lets it.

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

#include "platform/Host.h"
#include "platform/terminal/TerminalHost.h"
#include "platform/terminal/private/HostState.h"

namespace pc::terminal_host {
namespace {

constexpr std::int64_t kMinFrameNs = 8'000'000;  // at most about 120 frames a second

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

// GNU screen erases in the default colours unless its bce option is on; its terminal
// types all start with "screen" (tmux's may too, which only costs a few bytes there).
bool ErasesInColour(const char* term) {
  return term == nullptr || std::strncmp(term, "screen", 6) != 0;
}

}  // namespace

void PrepareDisplay() {
  g.colours = g.colourOverride.value_or(ColourModeFor(getenv("TERM"), getenv("COLORTERM")));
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

void CloseDisplay(DisplayGate gate) {
  const timespec pause{0, 100'000};
  for (int i = 0; i < 2000; ++i) {
    int expected = kGateIdle;
    if (g.displayGate.compare_exchange_strong(expected, gate) || expected >= kGateClosed) break;
    nanosleep(&pause, nullptr);
  }
  g.displayGate.store(gate);
}

void ReopenDisplay() {
  int paused = kGatePaused;
  g.displayGate.compare_exchange_strong(paused, kGateIdle);
  RepaintWholeScreen();
}

void DisplayLoop() {
  term::FrameEncoder encoder(g.colours);
  encoder.SetErasesInColour(ErasesInColour(getenv("TERM")));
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
    WriteAll(STDOUT_FILENO, out.data(), out.size());
    // Not a plain store: a restore that gave up waiting has closed the gate meanwhile.
    int writing = kGateWriting;
    g.displayGate.compare_exchange_strong(writing, kGateIdle);
    lastFrameNs = MonotonicNs();
  }
}

}  // namespace pc::terminal_host
