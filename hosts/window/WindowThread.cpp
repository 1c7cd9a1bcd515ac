// The window thread: it owns SDL. It opens the window, turns the window's keys and mouse
// into the devices' input, and draws what video memory shows when something that shows
// has changed.

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "hosts/clock/SignalClock.h"
#include "hosts/keys/KeyMapper.h"
#include "hosts/keys/KeyPlayer.h"
#include "hosts/keys/MouseReportGate.h"
#include "hosts/vga/MouseMapper.h"
#include "hosts/vga/ScreenPainter.h"
#include "hosts/vga/ScreenScaler.h"
#include "hosts/vga/TextRenderer.h"
#include "hosts/window/Icon.h"
#include "hosts/window/Screenshot.h"
#include "hosts/window/SdlKeys.h"
#include "hosts/window/private/WindowState.h"
#include "hosts/window/private/X11Window.h"
#include "platform/Host.h"

namespace pc::window_host {
namespace {

using vga::kScreenHeight;
using vga::kScreenWidth;

// How long the search's end is on screen before the screenshot.
constexpr std::uint64_t kFinishShownMs = 300;
// How often a held mouse report asks whether the program has seen the one before it: a
// small part of the program's pass (21.7 ms).
constexpr int kMouseHeldMs = 1;

struct Window {
  SDL_Window* window = nullptr;
  SDL_Surface* source = nullptr;  // the pixels below, as SDL sees them
  SDL_Surface* scaled = nullptr;  // at a size that is no whole multiple: the scaler's picture
  vga::ScreenScaler scaler;
  vga::Viewport viewport;         // in the window surface's pixels
  int outputWidth = kScreenWidth;
  int outputHeight = kScreenHeight;

  vga::ScreenPainter painter;
  DisplaySnapshot snapshot{};
  bool presentDue = false;  // the whole window needs drawing (exposed, resized)
  vga::PixelRect changed;   // drawn since the last frame, not yet in the window
  bool fullScreen = false;
  // Full screen made by hand (no window manager to ask): the place to go back to.
  bool fullScreenByHand = false;
  SDL_Rect windowedAt{};

  keys::KeyMapper keys;
  std::uint16_t buttons = 0;
  vga::DriverPoint point;
  keys::MouseReportGate mouse;
  bool screenshotDue = false;  // after the screen is brought up to date
  int closeRequests = 0;

  std::uint64_t finishedSinceMs = 0;  // 0: the finish is not (or no longer) on screen
  bool finishedDone = false;
};

// About 1.2 MB of pixels: not on the thread's stack.
Window* w = nullptr;

void Queue(const keys::ScanBytes& bytes) {
  if (bytes.count == 0) return;
  QueueKeyboardBytes(bytes.bytes, static_cast<std::size_t>(bytes.count));
  signal_clock::RaiseInterruptRequest();
}

void PlayPause() {
  keys::ScanBytes pause;
  for (std::uint8_t b : keys::kPauseSequence) pause.Add(b);
  Queue(pause);
}

void UpdateViewport() {
  if (SDL_Surface* surface = SDL_GetWindowSurface(w->window)) {
    w->outputWidth = surface->w;
    w->outputHeight = surface->h;
  }
  w->viewport = vga::FitScreen(w->outputWidth, w->outputHeight, g.settings.aspect);
  w->presentDue = true;
}

void SetTitle() {
  const std::string title = WindowTitleFor(g.leds.load());
  SDL_SetWindowTitle(w->window, title.c_str());
  x11::SetTitle(w->window, title);
  std::lock_guard lock(g.titleMutex);
  g.title = title;
}

// The program's board as the window's icon, at the size desktops show in their panels.
void SetIcon() {
  constexpr int kSize = 64;
  std::vector<std::uint32_t> pixels = window::IconPixels(kSize);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSize, kSize, 32, kSize * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(w->window, icon);
  SDL_FreeSurface(icon);
}

// The display or the window is gone: the program ends through its own end (the Pause
// key, taken by its keyboard handler), which reports the line with code 1. Should it not
// listen, or not run yet, the line and the code come from here. Does not return.
[[noreturn]] void DisplayLost(const std::string& what) {
  KeepEndError(what);
  bool running = false;
  {
    std::lock_guard lock(g.startMutex);
    running = g.running;
  }
  if (running) {
    PlayPause();
    for (int waited = 0; waited < 500; ++waited) usleep(10'000);
  }
  const std::string line = "damen: " + what + "\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, line.data(), line.size());
  _exit(1);
}

bool OpenWindow(std::string& error) {
  // SDL would turn SIGINT and SIGTERM into a quit event, which plays Pause and ends with
  // code 0; the host's own handlers let the process die of them instead.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // One close of the window is one close request, not a second one as SDL_QUIT as well.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return false;
  }
  // Without a display SDL falls back to drawing into memory, which nobody would see: that
  // only when asked for by name (SDL_VIDEODRIVER), as the tests do.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      (asked == nullptr || *asked == 0)) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    error = std::string("keine grafische Anzeige erreichbar (DISPLAY=") + (display ? display : "") +
            (wayland != nullptr && *wayland != 0 ? std::string(", WAYLAND_DISPLAY=") + wayland : "") +
            ")";
    return false;
  }
  x11::InstallErrorHandlers([](const std::string& what) { DisplayLost(what); });
  gWakeEvent = SDL_RegisterEvents(1);
  // The frames go to the window's own surface, and only the part that changed: the
  // screen changes a cell or a line at a time. By default SDL keeps that surface in
  // shared memory with the display server rather than in OpenGL, which without a
  // graphics card (a virtual desktop) costs many times more per frame in its thread
  // pool; SDL_FRAMEBUFFER_ACCELERATION=1 in the environment chooses OpenGL.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // A compositor may go on compositing this window: it is no game that needs the frames.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_DisplayMode desktop{};
  int width = kScreenWidth;
  int height = kScreenHeight;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    vga::InitialWindowSize(desktop.w, desktop.h, g.settings.aspect, width, height);
  }
  w->window = SDL_CreateWindow(WindowTitleFor(0).c_str(), SDL_WINDOWPOS_UNDEFINED,
                               SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (w->window == nullptr) {
    error = SDL_GetError();
    return false;
  }
  x11::SetOwnWindow(w->window);
  SetIcon();
  // One whole screen at least, in the aspect asked for.
  SDL_SetWindowMinimumSize(w->window, kScreenWidth,
                           g.settings.aspect == vga::Aspect::FourThree ? kScreenWidth * 3 / 4
                                                                       : kScreenHeight);
  w->source = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(w->painter.Image().data()), kScreenWidth, kScreenHeight, 32,
      kScreenWidth * 4, SDL_PIXELFORMAT_RGB888);
  if (w->source == nullptr || SDL_GetWindowSurface(w->window) == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetSurfaceBlendMode(w->source, SDL_BLENDMODE_NONE);
  SetTitle();  // SDL's own title properties are wrong in the C locale: ours before it shows
  // Shown only now that it can be drawn.
  SDL_ShowWindow(w->window);
  // The program draws its own mouse pointer.
  SDL_ShowCursor(SDL_DISABLE);
  if (g.settings.characterKeys) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
  UpdateViewport();
  return true;
}

// SDL's own lines, and those of the libraries it tries while it looks for a display (the
// Wayland client's about XDG_RUNTIME_DIR, say), are in English and for developers: the
// user gets the program's one line when the window cannot be had, and nothing otherwise.
// The processor waits for the window meanwhile, so nothing of the program's is lost.
bool Open(std::string& error) {
  SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
  const int saved = dup(STDERR_FILENO);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && quiet >= 0) dup2(quiet, STDERR_FILENO);
  if (quiet >= 0) close(quiet);
  const bool opened = OpenWindow(error);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  return opened;
}

// ---- drawing

std::uint64_t ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000 +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

// The screen at a size that is no whole multiple of it, through the sharp scaler: the part
// of the scaled picture that depends on `part` of the screen, into the window's surface
// at the viewport. Returns where, in the surface's pixels.
SDL_Rect PresentScaled(SDL_Surface* surface, const vga::PixelRect& part) {
  const vga::Viewport& v = w->viewport;
  if (w->scaled == nullptr || w->scaled->w != v.width || w->scaled->h != v.height) {
    SDL_FreeSurface(w->scaled);
    w->scaled = SDL_CreateRGBSurfaceWithFormat(0, v.width, v.height, 32, SDL_PIXELFORMAT_RGB888);
    if (w->scaled == nullptr) return SDL_Rect{};
    SDL_SetSurfaceBlendMode(w->scaled, SDL_BLENDMODE_NONE);
  }
  w->scaler.SetSize(v.width, v.height);
  const vga::PixelRect drawn =
      w->scaler.Scale(w->painter.Image(), part, static_cast<std::uint32_t*>(w->scaled->pixels),
                      w->scaled->pitch / 4);
  SDL_Rect from{drawn.left, drawn.top, drawn.right - drawn.left, drawn.bottom - drawn.top};
  SDL_Rect to{v.x + from.x, v.y + from.y, from.w, from.h};
  SDL_BlitSurface(w->scaled, &from, surface, &to);
  return {v.x + from.x, v.y + from.y, from.w, from.h};
}

// Copies what changed (or, after an exposure or a resize, everything) to the window:
// at whole multiples as copies of the pixels, at any other size through the sharp scaler;
// either way only the part of the window that changed.
void Present() {
  SDL_Surface* surface = SDL_GetWindowSurface(w->window);
  if (surface == nullptr) return;
  // The surface changes size before its event says so (full screen, say): the frame is
  // laid out for the surface there is, never past its edge.
  if (surface->w != w->outputWidth || surface->h != w->outputHeight) UpdateViewport();
  const vga::Viewport& v = w->viewport;
  const bool exact = v.width % kScreenWidth == 0 && v.height % kScreenHeight == 0 &&
                     v.width / kScreenWidth == v.height / kScreenHeight;
  const vga::PixelRect whole{0, 0, kScreenWidth, kScreenHeight};
  const vga::PixelRect part = w->presentDue ? whole : w->changed;
  if (part.Empty()) {
    g.presentedGeneration.store(w->snapshot.generation);  // shown already
    return;
  }
  if (w->presentDue) SDL_FillRect(surface, nullptr, 0);
  SDL_Rect to{};
  if (exact) {
    const int scale = v.width / kScreenWidth;
    SDL_Rect from{part.left, part.top, part.right - part.left, part.bottom - part.top};
    to = {v.x + from.x * scale, v.y + from.y * scale, from.w * scale, from.h * scale};
    SDL_Rect at = to;
    if (scale == 1) {
      SDL_BlitSurface(w->source, &from, surface, &at);
    } else {
      SDL_BlitScaled(w->source, &from, surface, &at);
    }
  } else {
    to = PresentScaled(surface, part);
  }
  SDL_Rect shown{};
  const SDL_Rect all{0, 0, surface->w, surface->h};
  if (w->presentDue) {
    SDL_UpdateWindowSurface(w->window);
  } else if (SDL_IntersectRect(&to, &all, &shown)) {
    SDL_UpdateWindowSurfaceRects(w->window, &shown, 1);
  }
  w->presentDue = false;
  w->changed = vga::PixelRect{};
  g.presentedGeneration.store(w->snapshot.generation);
  g.framesPresented.fetch_add(1);
}

// ---- screenshots

void TakeScreenshot() {
  std::string name;
  std::string error;
  if (window::WriteNewScreenshot(std::time(nullptr), w->painter.Image(), w->painter.Shown(),
                                 w->painter.ShownState(), name, error)) {
    std::fprintf(stderr, "damen: Bildschirmfoto %s\n", name.c_str());
  } else {
    std::fprintf(stderr, "damen: Bildschirmfoto: %s\n", error.c_str());
  }
}

// A moment after the search's end has come on screen (the rest of the last pass drawn):
// the screenshot the command line asked for, then the end. The screen is never quite
// still: the program blinks its own cursor.
int FinishedTimeout(std::uint64_t nowMs, bool changed) {
  if (g.settings.screenshotPath.empty() || !g.settings.finished || w->finishedDone) return -1;
  if (changed || w->finishedSinceMs == 0) {
    if (!g.settings.finished(w->snapshot)) {
      w->finishedSinceMs = 0;
    } else if (w->finishedSinceMs == 0) {
      w->finishedSinceMs = std::max<std::uint64_t>(nowMs, 1);
    }
  }
  if (w->finishedSinceMs == 0) return -1;
  if (nowMs < w->finishedSinceMs + kFinishShownMs)
    return static_cast<int>(w->finishedSinceMs + kFinishShownMs - nowMs);
  std::string error;
  if (!window::WriteScreenshot(g.settings.screenshotPath, w->painter.Image(), w->painter.Shown(),
                               w->painter.ShownState(), error)) {
    KeepEndError(error);
  }
  w->finishedDone = true;
  PlayPause();
  return -1;
}

// ---- input

// Window coordinates (SDL's, which may differ from the surface's pixels on a
// high-density display) as the driver's.
void MouseAt(int x, int y) {
  int windowWidth = 1;
  int windowHeight = 1;
  SDL_GetWindowSize(w->window, &windowWidth, &windowHeight);
  const int px = static_cast<int>(static_cast<long>(x) * w->outputWidth / std::max(windowWidth, 1));
  const int py =
      static_cast<int>(static_cast<long>(y) * w->outputHeight / std::max(windowHeight, 1));
  w->point = vga::ToDriver(px, py, w->viewport);
}

// The reports the program may have now (MouseReportGate.h): a button change waits until
// the program has seen the one before it.
void PassMouse() {
  const bool any = w->mouse.Pass(MouseReportsSeen, [](const keys::MouseReport& r) {
    return QueueMouseReport(r.x, r.y, r.buttons);
  });
  if (any) signal_clock::RaiseInterruptRequest();
}

void ReportMouse() {
  w->mouse.Offer({w->point.x, w->point.y, w->buttons});
  PassMouse();
}

std::uint16_t ButtonBit(std::uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

// Full screen and back. The window manager does it when asked; without one SDL would
// believe the window full screen while it kept its size, so the window is laid over the
// whole display by hand, and put back where it was.
void ToggleFullScreen() {
  if (!w->fullScreen) {
    w->fullScreenByHand = !x11::HasWindowManager(w->window);
    if (w->fullScreenByHand) {
      SDL_Rect display{};
      if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(w->window), 0), &display) != 0)
        return;
      SDL_GetWindowPosition(w->window, &w->windowedAt.x, &w->windowedAt.y);
      SDL_GetWindowSize(w->window, &w->windowedAt.w, &w->windowedAt.h);
      SDL_SetWindowPosition(w->window, display.x, display.y);
      SDL_SetWindowSize(w->window, display.w, display.h);
    } else {
      SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    w->fullScreen = true;
  } else {
    if (w->fullScreenByHand) {
      SDL_SetWindowSize(w->window, w->windowedAt.w, w->windowedAt.h);
      SDL_SetWindowPosition(w->window, w->windowedAt.x, w->windowedAt.y);
    } else {
      SDL_SetWindowFullscreen(w->window, 0);
    }
    w->fullScreen = false;
  }
  UpdateViewport();
}

void HostAction(keys::HostAction action) {
  switch (action) {
    case keys::HostAction::ToggleFullScreen:
      ToggleFullScreen();
      break;
    case keys::HostAction::Screenshot:
      w->screenshotDue = true;
      break;
    case keys::HostAction::None:
      break;
  }
}

// UTF-8 text, character by character, as German key strokes.
void TypeText(const char* text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  while (*p != 0) {
    char32_t ch = *p;
    int length = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
    if (length > 1) ch &= 0x3F >> (length - 1);
    ++p;
    for (int i = 1; i < length && (*p & 0xC0) == 0x80; ++i, ++p) ch = ch << 6 | (*p & 0x3F);
    Queue(w->keys.Character(ch));
  }
}

void CloseRequested() {
  // The first close plays Pause, so the program ends through its own shutdown chain;
  // a program that does not listen is ended by the second.
  if (++w->closeRequests == 1) {
    PlayPause();
  } else {
    signal_clock::SignalProcessor(SIGTERM);
  }
}

void Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      CloseRequested();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          CloseRequested();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          UpdateViewport();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          w->presentDue = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The keys held now are let go on the PC too, so none stays down.
          Queue(w->keys.ReleaseAll());
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool pressed = e.type == SDL_KEYDOWN;
      const keys::KeyResult r =
          g.settings.characterKeys
              ? w->keys.CharactersModeKey(window::UsageOf(e.key.keysym.scancode), pressed,
                                          e.key.repeat != 0)
              : w->keys.Physical(window::UsageOf(e.key.keysym.scancode), pressed,
                                 e.key.repeat != 0);
      Queue(r.bytes);
      HostAction(r.action);
      break;
    }
    case SDL_TEXTINPUT:
      if (g.settings.characterKeys) TypeText(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      MouseAt(e.motion.x, e.motion.y);
      ReportMouse();
      break;
    case SDL_MOUSEWHEEL: {
      // Each notch scrolls as the cursor keys do; a flipped wheel reports the other way.
      const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      for (int n = 0; n < std::abs(notches); ++n) Queue(keys::WheelNotch(notches > 0));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::uint16_t bit = ButtonBit(e.button.button);
      if (bit == 0) break;
      MouseAt(e.button.x, e.button.y);
      w->buttons = e.type == SDL_MOUSEBUTTONDOWN ? static_cast<std::uint16_t>(w->buttons | bit)
                                                 : static_cast<std::uint16_t>(w->buttons & ~bit);
      ReportMouse();
      break;
    }
    default:
      break;
  }
}

void Run() {
  for (;;) {
    const std::uint64_t now = SDL_GetTicks64();
    int timeout = w->painter.BlinkTimeout(now);
    const int finishing = FinishedTimeout(now, false);
    if (finishing >= 0 && (timeout < 0 || finishing < timeout)) timeout = finishing;
    // A held mouse report goes once the program has looked: ask again soon.
    if (w->mouse.Holding() && (timeout < 0 || timeout > kMouseHeldMs)) timeout = kMouseHeldMs;
    SDL_Event e;
    const bool got = timeout < 0 ? SDL_WaitEvent(&e) != 0 : SDL_WaitEventTimeout(&e, timeout) != 0;
    if (got) {
      Handle(e);
      while (SDL_PollEvent(&e)) Handle(e);
    }
    if (w->mouse.Holding()) PassMouse();
    // Changes from here on wake the thread again.
    g.wakePending.store(false);
    if (g.ledsDirty.exchange(false)) SetTitle();
    const std::uint64_t at = SDL_GetTicks64();
    const std::uint64_t cpuBefore = ThreadCpuNs();
    // A screenshot shows what video memory holds now, even before its wake-up came.
    const bool memoryChanged = g.displayDirty.exchange(false) || w->screenshotDue;
    if (memoryChanged) TakeDisplaySnapshot(w->snapshot);
    const vga::TextState state = vga::StateAt(w->snapshot, at);
    const bool cellsChanged =
        memoryChanged &&
        (!w->painter.Drawn() || std::memcmp(w->snapshot.cells, w->painter.Shown(), 4000) != 0);
    if (w->painter.Paint(w->snapshot.cells, state, g.font)) {
      const vga::PixelRect r = w->painter.TakeChanged();
      vga::PixelRect& c = w->changed;
      if (c.Empty()) {
        c = r;
      } else {
        c = {std::min(c.left, r.left), std::min(c.top, r.top), std::max(c.right, r.right),
             std::max(c.bottom, r.bottom)};
      }
    }
    Present();
    g.frameCpuNs.fetch_add(ThreadCpuNs() - cpuBefore);
    if (w->screenshotDue) {
      w->screenshotDue = false;
      TakeScreenshot();
    }
    FinishedTimeout(at, cellsChanged);
  }
}

}  // namespace

void WindowThread() {
  // Never destroyed, as the state: this thread runs on while the process ends.
  alignas(Window) static unsigned char storage[sizeof(Window)];
  w = new (storage) Window;
  // A screenshot's FIFO whose reader went away is a failed write here, said in one line,
  // not the end of the process by SIGPIPE (which goes to the thread that wrote).
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  std::string error;
  const bool opened = Open(error);
  {
    std::lock_guard lock(g.startMutex);
    g.started = true;
    g.opened = opened;
    g.startError = error;
  }
  g.startDone.notify_all();
  if (!opened) {
    SDL_Quit();
    return;
  }
  // The window's first events (a pointer already over it, the focus) wait until the
  // machine can take them.
  {
    std::unique_lock lock(g.startMutex);
    g.startDone.wait(lock, [] { return g.running; });
  }
  Run();
}

}  // namespace pc::window_host
