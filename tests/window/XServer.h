#pragma once
// A real X server for the end-to-end tests: Xvfb on a display number of its own (it
// picks a free one and says which through -displayfd), stopped when the object goes.
// Input goes in through xdotool (the XTEST extension: the events a keyboard and a mouse
// make); the window's pixels and its close request go through Xlib.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace xtest {

class XServer {
 public:
  /// Starts Xvfb; Ok() tells whether it came up.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool Ok() const { return display_ != nullptr; }
  /// ":N"
  const std::string& Name() const { return name_; }

  /// The first top-level window whose title starts with `prefix`, waiting up to `ms`; 0
  /// for none.
  unsigned long FindWindow(const std::string& prefix, int ms = 5000);
  /// The window's place on the screen and its size.
  bool Geometry(unsigned long window, int& x, int& y, int& width, int& height);
  /// The window's pixels now, 0xRRGGBB row after row.
  std::vector<std::uint32_t> Pixels(unsigned long window, int& width, int& height);
  /// What a window manager sends when its close button is clicked (WM_DELETE_WINDOW).
  void RequestClose(unsigned long window);
  /// The pixels of a part of the window.
  std::vector<std::uint32_t> Pixels(unsigned long window, int x, int y, int width, int height);
  /// Gives the window the keyboard.
  void Focus(unsigned long window);
  /// A key (by its keysym's name, "Down") pressed or let go through XTEST, as xdotool
  /// does, without starting a process for it.
  void FakeKey(const char* keysym, bool press);
  /// A window property as its bytes (format 8) or its 32-bit items (format 32, as Xlib
  /// hands them over: one long each), and the name of its type; empty when it is not set.
  std::string Property(unsigned long window, const char* name, std::string* type = nullptr);
  std::vector<unsigned long> Property32(unsigned long window, const char* name);
  /// The smallest size the window asks the window manager for (WM_NORMAL_HINTS); false
  /// when it asks for none.
  bool MinimumSize(unsigned long window, int& width, int& height);
  /// What another client can do to a window: destroy it, or close its owner's connection
  /// (as xkill does).
  void DestroyWindow(unsigned long window);
  void KillClient(unsigned long window);
  /// Runs xdotool with these arguments against this server; its exit code.
  int Xdotool(const std::vector<std::string>& arguments);

 private:
  pid_t server_ = -1;
  Display* display_ = nullptr;
  std::string name_;
};

}  // namespace xtest
