#include "hosts/window/private/X11Window.h"

#ifdef DAMEN_WINDOW_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <atomic>
#include <string_view>
#endif

namespace pc::window_host::x11 {

#ifdef DAMEN_WINDOW_X11
namespace {

FatalHandler fatalHandler = nullptr;
std::atomic<unsigned long> ownWindow{0};

bool X11Of(SDL_Window* window, Display*& display, Window& xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
      info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return display != nullptr && xwindow != 0;
}

// A request about a window or drawable of ours that is not there: our window has been
// destroyed under us. Anything else is a request that did nothing, which is no reason to
// end (a window manager that went away between two requests, a size the server refuses).
int OnError(Display*, XErrorEvent* e) {
  const bool gone = (e->error_code == BadWindow || e->error_code == BadDrawable) &&
                    e->resourceid != 0 && e->resourceid == ownWindow.load();
  if (gone && fatalHandler != nullptr) fatalHandler("Fenster: das Fenster wurde geschlossen");
  return 0;
}

// Xlib ends the process when this returns, so it does not.
int OnIoError(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  const std::string what = std::string("Fenster: die Verbindung zur Anzeige ") +
                           (name != nullptr ? name : "") + " ist abgerissen";
  if (fatalHandler != nullptr) fatalHandler(what);
  for (;;) pause();
}

// The title in Latin-1, the legacy property's encoding: a dash for the dashes it lacks, a
// question mark for anything else it lacks.
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(length);
    if (c < 0x100) {
      out += static_cast<char>(c);
    } else if (c == 0x2010 || c == 0x2011 || c == 0x2012 || c == 0x2013 || c == 0x2014) {
      out += '-';
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace

void InstallErrorHandlers(FatalHandler fatal) {
  if (std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") != "x11")
    return;
  fatalHandler = fatal;
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnIoError);
}

void SetOwnWindow(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (X11Of(window, display, xwindow)) ownWindow.store(xwindow);
}

bool HasWindowManager(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return true;  // not X: the desktop's own business
  // The manager names a window of its own on the root window, which names itself again.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const auto checkWindow = [&](Window on) -> Window {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
      named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return named;
  };
  const Window manager = checkWindow(DefaultRootWindow(display));
  return manager != 0 && checkWindow(manager) == manager;
}

void SetTitle(SDL_Window* window, const std::string& utf8) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return;
  const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  XChangeProperty(display, xwindow, netName, utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  const std::string latin1 = Latin1(utf8);
  XChangeProperty(display, xwindow, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin1.data()),
                  static_cast<int>(latin1.size()));
  XFlush(display);
}

#else

void InstallErrorHandlers(FatalHandler) {}
void SetOwnWindow(SDL_Window*) {}
bool HasWindowManager(SDL_Window*) {
  return true;
}
void SetTitle(SDL_Window*, const std::string&) {}

#endif

}  // namespace pc::window_host::x11
