#include "hosts/window/WindowHost.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <thread>

#include "hosts/clock/SignalClock.h"
#include "hosts/window/FontFile.h"
#include "hosts/window/OutputFile.h"
#include "hosts/window/private/WindowState.h"
#include "platform/Cp437.h"

namespace pc {
namespace window_host {

// Never destroyed: the window thread still runs while the process ends.
alignas(State) unsigned char stateStorage[sizeof(State)];
State& g = *new (stateStorage) State;
std::uint32_t gWakeEvent = 0;

namespace {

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

// Turns the pipe's bytes into SDL events: SDL_PushEvent takes a lock, which interrupt
// context must not.
void WakerThread() {
  for (;;) {
    std::uint8_t bytes[64];
    const ssize_t n = read(g.wakePipe[0], bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    SDL_Event e{};
    e.type = gWakeEvent;
    SDL_PushEvent(&e);
  }
}

}  // namespace

void Wake() {
  if (g.wakePending.exchange(true)) return;
  const std::uint8_t b = 1;
  const int savedErrno = errno;
  [[maybe_unused]] const ssize_t n = write(g.wakePipe[1], &b, 1);
  errno = savedErrno;
}

namespace {

// Interrupt context: while halted, the halt's return tells the window thread.
void ChangedForTheWindow() {
  if (g.halted.load()) {
    g.changedWhileHalted.store(true);
  } else {
    Wake();
  }
}

// SIGTERM, SIGINT, SIGHUP, SIGQUIT: the window goes with the process; a screenshot being
// written leaves no temporary file. Then the process dies of the signal, so whoever sent
// it sees that (a script's `--screenshot` killed early must not look like success).
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void OnEndSignal(int signal) {
  window::RemovePendingFile();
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

void InstallEndSignals() {
  struct sigaction sa {};
  sigfillset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  for (int s : kEndSignals) sigaction(s, &sa, nullptr);
}

}  // namespace

void KeepEndError(const std::string& line) {
  if (g.endErrorClaimed.exchange(true)) return;
  g.endError = "damen: " + line;
  g.endFailed.store(true, std::memory_order_release);
}

}  // namespace window_host

using namespace window_host;

std::string WindowTitleFor(std::uint8_t leds) {
  std::string title = "damen – 8-Damen-Problem";
  if (leds & 0x02) title += " · Num";
  if (leds & 0x04) title += " · Feststell";
  if (leds & 0x01) title += " · Rollen";
  return title;
}

bool WindowHost::Start(const WindowSettings& settings, std::string& error) {
  const std::string fontPath =
      settings.fontPath.empty() ? window::kDefaultFontPath : settings.fontPath;
  std::optional<vga::Font> font = window::LoadPsfFont(fontPath, error);
  if (!font) return false;
  g.settings = settings;
  g.font = *font;
  if (pipe2(g.wakePipe, O_CLOEXEC) != 0) {
    error = std::string("Fenster: ") + std::strerror(errno);
    return false;
  }
  // Only the main thread takes the clock's signals.
  sigset_t old;
  signal_clock::BlockClockSignals(&old);
  std::thread window(WindowThread);
  {
    std::unique_lock lock(g.startMutex);
    g.startDone.wait(lock, [] { return g.started; });
  }
  if (!g.opened) {
    // The thread ends by itself; it must be gone before the caller's exit takes the
    // state it still touches.
    window.join();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    error = "Fenster: " + g.startError;
    return false;
  }
  window.detach();
  std::thread(WakerThread).detach();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  InstallEndSignals();
  AttachHost(this);
  signal_clock::Install();
  SetMousePresent(settings.mouse);
  signal_clock::Start();
  {
    std::lock_guard lock(g.startMutex);
    g.running = true;
  }
  g.startDone.notify_all();
  g.displayDirty.store(true);
  Wake();
  return true;
}

void WindowHost::DisplayChanged() {
  g.displayDirty.store(true);
  ChangedForTheWindow();
}

void WindowHost::TimerRateChanged(double ticksPerSecond) {
  signal_clock::RateChanged(ticksPerSecond);
}

void WindowHost::LedsChanged(std::uint8_t pattern) {
  g.leds.store(pattern);
  g.ledsDirty.store(true);
  ChangedForTheWindow();
}

void WindowHost::WaitForInterrupt() {
  // Counted before the mark: a handler that draws after it must end the halt, or the
  // window would hear of its change only at the next interrupt.
  const std::uint64_t before = DeliveredInterrupts();
  g.halted.store(true);
  signal_clock::Halt(before);
  g.halted.store(false);
  // Outside any handler SDL may be called: at rest the waker thread need not wake.
  if (g.changedWhileHalted.exchange(false) && !g.wakePending.exchange(true)) {
    SDL_Event e{};
    e.type = gWakeEvent;
    SDL_PushEvent(&e);
  }
}

bool WindowHost::OpenInterruptLines() {
  return signal_clock::OpenLines();
}

void WindowHost::CloseInterruptLines() {
  signal_clock::CloseLines();
}

void WindowHost::WriteStandardOutput(const std::uint8_t* bytes, std::size_t count) {
  cp437::DosTextToUtf8(bytes, count, [](const std::uint8_t* text, std::size_t length) {
    WriteAll(STDOUT_FILENO, text, length);
  });
}

void WindowHost::Exit(std::uint8_t code, const char* message) {
  // The desktop takes the window away with the process; there is nothing else to give
  // back.
  if (g.endFailed.load(std::memory_order_acquire)) {
    WriteAll(STDERR_FILENO, g.endError.data(), g.endError.size());
    WriteAll(STDERR_FILENO, "\n", 1);
    if (code == 0) code = 1;
  }
  if (message != nullptr) {
    WriteAll(STDERR_FILENO, message, std::strlen(message));
    WriteAll(STDERR_FILENO, "\n", 1);
  }
  _exit(code);
}

std::uint64_t WindowHost::FramesPresented() {
  return g.framesPresented.load();
}

std::uint64_t WindowHost::PresentedGeneration() {
  return g.presentedGeneration.load();
}

std::uint64_t WindowHost::FrameCpuNanoseconds() {
  return g.frameCpuNs.load();
}

std::string WindowHost::Title() {
  std::lock_guard lock(g.titleMutex);
  return g.title;
}

}  // namespace pc
