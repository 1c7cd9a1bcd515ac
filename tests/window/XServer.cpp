/*
 * Runs a private Xvfb child process and acts on it as an ordinary X client, so that tests can find
 * a window, feed it input and read back its pixels and properties. The constructor forks the
 * server, learns its display number through a pipe and opens the one connection that the Xlib
 * calls share. Window ids come from polling the root's children for a title, and the other methods
 * take such an id. Errors about vanished windows are swallowed, so a failure shows in a return
 * value. The xdotool path starts a process of its own, which finds the server by display name.
 */
#include "tests/window/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace xtest {

namespace {

// Windows come and go while we look (SDL opens and closes a probe window or two at
// start): a request about one that is gone is no failure of ours.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

XServer::XServer() {
  // The handler holds for the whole process. Xlib's default one would print the error and exit the
  // test program.
  XSetErrorHandler(IgnoreErrors);
  int fds[2];
  if (pipe(fds) != 0) return;
  server_ = fork();
  if (server_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // With the parent's write end still open, a child that died early would never show as end of
  // file, and the loop below would sit out its timeout.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The 10 seconds apply to each byte, not to the whole number. The bytes "99" and a newline give
  // the name ":99".
  while (poll(&p, 1, 10000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
}

XServer::~XServer() {
  if (display_ != nullptr) XCloseDisplay(display_);
  // The test also keeps -1 away from kill, which would signal every process it may reach.
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
}

namespace {

bool TitleStarts(Display* d, Window w, const std::string& prefix) {
  XTextProperty text{};
  bool match = false;
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  // WM_NAME is asked only when _NET_WM_NAME is not set. An empty prefix matches any window that
  // has a title.
  if (XGetTextProperty(d, w, &text, netName) != 0 || XGetWMName(d, w, &text) != 0) {
    if (text.value != nullptr) {
      match = std::strncmp(reinterpret_cast<const char*>(text.value), prefix.c_str(),
                           prefix.size()) == 0;
      XFree(text.value);
    }
  }
  return match;
}

}  // namespace

// Looks again every 20 ms, at direct children of the root only. With `ms` at 0 or below it returns
// 0 without looking once.
unsigned long XServer::FindWindow(const std::string& prefix, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
            TitleStarts(display_, children[i], prefix)) {
          found = children[i];
        }
      }
      if (children != nullptr) XFree(children);
    }
    if (found != 0) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

bool XServer::Geometry(unsigned long window, int& x, int& y, int& width, int& height) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display_, window, &a)) return false;
  Window child = 0;
  // The attributes give a position relative to the parent, so the window's own corner (0, 0) is
  // translated to root coordinates instead.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  width = a.width;
  height = a.height;
  return true;
}

std::vector<std::uint32_t> XServer::Pixels(unsigned long window, int& width, int& height) {
  int x = 0;
  int y = 0;
  if (!Geometry(window, x, y, width, height)) return {};
  return Pixels(window, 0, 0, width, height);
}

std::vector<std::uint32_t> XServer::Pixels(unsigned long window, int x, int y, int width,
                                           int height) {
  std::vector<std::uint32_t> pixels;
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  // A rectangle reaching outside the window makes the request fail, which ends here as an empty
  // result.
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
    }
  }
  XDestroyImage(image);
  return pixels;
}

void XServer::Focus(unsigned long window) {
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  // Waits until the server has handled the focus change, so a key faked next goes to this window.
  XSync(display_, False);
}

void XServer::FakeKey(const char* keysym, bool press) {
  // Only the key is looked up, not its modifiers: "A" presses the same key as "a", without Shift.
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
  XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
  XFlush(display_);
}

void XServer::RequestClose(unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &e);
  XFlush(display_);
}

namespace {

bool ReadProperty(Display* d, Window w, const char* name, int& format, Atom& type,
                  unsigned long& count, unsigned char*& data) {
  unsigned long after = 0;
  // The length counts 32-bit units, so up to 4 MiB is read. A property that is not set still
  // returns Success, with type None. The caller frees `data` in either case.
  return XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 20, False,
                            AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
         type != None;
}

}  // namespace

std::string XServer::Property(unsigned long window, const char* name, std::string* type) {
  int format = 0;
  Atom actual = None;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  std::string value;
  if (ReadProperty(display_, window, name, format, actual, count, data) && format == 8) {
    // Taking the length from `count` keeps zero bytes inside the value.
    value.assign(reinterpret_cast<const char*>(data), count);
    if (type != nullptr) {
      char* typeName = XGetAtomName(display_, actual);
      *type = typeName != nullptr ? typeName : "";
      if (typeName != nullptr) XFree(typeName);
    }
  }
  if (data != nullptr) XFree(data);
  return value;
}

std::vector<unsigned long> XServer::Property32(unsigned long window, const char* name) {
  int format = 0;
  Atom actual = None;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (ReadProperty(display_, window, name, format, actual, count, data) && format == 32) {
    // 32-bit items, one long each, which may come sign-extended.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    // On a 64-bit long, 0xFFFFFFFFFFFFFFFF becomes 0xFFFFFFFF again.
    for (unsigned long i = 0; i < count; ++i) items.push_back(longs[i] & 0xFFFFFFFFul);
  }
  if (data != nullptr) XFree(data);
  return items;
}

bool XServer::MinimumSize(unsigned long window, int& width, int& height) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(display_, window, &hints, &supplied) || !(hints.flags & PMinSize))
    return false;
  width = hints.min_width;
  height = hints.min_height;
  return true;
}

void XServer::DestroyWindow(unsigned long window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

void XServer::KillClient(unsigned long window) {
  XKillClient(display_, window);
  XSync(display_, False);
}

int XServer::Xdotool(const std::vector<std::string>& arguments) {
  const pid_t child = fork();
  if (child == 0) {
    // Set after the fork, so the test program's own DISPLAY stays as it was.
    setenv("DISPLAY", name_.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("xdotool"));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("xdotool", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 127 also stands for an xdotool that could not be started, -1 for one ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace xtest
