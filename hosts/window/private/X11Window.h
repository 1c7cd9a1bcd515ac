#pragma once
// What the window host does itself on an X display, where SDL leaves it undone or does it
// in a way that does not suit: Xlib's errors, the legacy title, full screen without a
// window manager. Every call is a no-op on another video driver (Wayland, offscreen) or
// in a build without Xlib. Window thread only, except where said.

#include <SDL2/SDL.h>

#include <string>

namespace pc::window_host::x11 {

/// How the window host hears of an X error it cannot go on after: the connection is gone,
/// or the window itself is (destroyed by another client). `what` is the line to report.
/// Need not return.
using FatalHandler = void (*)(const std::string& what);

/// Xlib ends the process on any error, from whichever thread met it. Instead: an error
/// about a request of ours is let pass (the request did nothing), one that means the
/// window or the display is gone goes to `fatal`. Call after SDL_Init.
void InstallErrorHandlers(FatalHandler fatal);

/// Tells the handlers which X window is ours, once it exists.
void SetOwnWindow(SDL_Window* window);

/// Whether a window manager that follows the desktop's conventions (EWMH) runs: without
/// one nobody makes a window full screen when asked.
bool HasWindowManager(SDL_Window* window);

/// The window's title in both properties: the desktop's (_NET_WM_NAME) in UTF-8, the
/// legacy one (WM_NAME) in its own Latin-1. SDL writes them through the locale, which in
/// the C locale leaves the first out and turns "·" into "Â·" in the second.
void SetTitle(SDL_Window* window, const std::string& utf8);

}  // namespace pc::window_host::x11
