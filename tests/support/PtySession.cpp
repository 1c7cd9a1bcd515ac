/*
 * Starts a program on a pseudo-terminal and plays the terminal at the other end. What the program
 * writes is read from the master side and goes through Feed, which follows the keyboard protocol,
 * logs the raw bytes and updates the libvterm screen that the row and cell queries look at. Keys,
 * mouse reports and the emulator's replies travel back through Reply to the same master. No thread
 * reads in the background, so screen, cursor and modes move on only while a pumping or waiting
 * call runs. The child's end is collected once and kept in status_, which the later waits, signals
 * and the destructor consult. A separate helper runs a program on pipes with no terminal at all.
 */
#include "tests/support/PtySession.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pty {
namespace {

using Clock = std::chrono::steady_clock;

// Encodes one code point by its size: the lead byte carries the top bits and each following byte
// six more. U+20AC falls in the three-byte range: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82
// AC.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The result is a view into the argument, so it must not outlive the string behind it.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Later steps override earlier ones: the inherited variables, then TERM and COLORTERM, then
// options.env, then the removals. A name in both env and unsetEnv therefore ends up unset.
std::vector<std::string> BuildEnvironment(const Options& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // Only the first '=' separates, so "A=b=c" gives the name A and the value "b=c".
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["TERM"] = options.term;
  // An empty colorTerm means no COLORTERM at all, not an empty one; an inherited value must not
  // leak through.
  if (options.colorTerm.empty()) {
    env.erase("COLORTERM");
  } else {
    env["COLORTERM"] = options.colorTerm;
  }
  for (const auto& [name, value] : options.env) env[name] = value;
  for (const auto& name : options.unsetEnv) env.erase(name);
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// A status that is neither an exit nor a death by signal leaves both flags false, which Describe
// reports as "unknown".
ExitStatus FromWaitStatus(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.exited = true;
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signaled = true;
    s.signal = WTERMSIG(status);
  }
  return s;
}

// Runs in the forked child and never returns to the caller's code: either execve replaces the
// process or _exit ends it.
[[noreturn]] void ExecChild(const std::string& path, const Options& options) {
  // Only async-signal-safe work would be strictly correct after fork in a threaded
  // parent; the tests are single-threaded, so building argv here is fine.
  std::vector<std::string> env = BuildEnvironment(options);
  std::vector<char*> envp;
  // The pointers refer into the strings, so the string vector has to be complete before they are
  // taken; a later push_back could move short strings and leave them dangling. The same holds for
  // args and argv below.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args;
  args.push_back(path);
  for (const auto& a : options.args) args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The test runner may have blocked or ignored signals; the program starts clean.
  sigset_t none;
  sigemptyset(&none);
  // A blocked mask and ignored signals both survive execve, so they have to be undone here, in the
  // child.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH}) signal(sig, SIG_DFL);
  execve(path.c_str(), argv.data(), envp.data());
  // Reached only when execve failed; the parent sees exit code 127, as a shell reports for a
  // command not found. _exit skips the exit handlers and stdio buffers copied from the parent,
  // which would otherwise run or be written twice.
  _exit(127);
}

}  // namespace

// timedOut is tested first because such a status has neither exited nor signaled set.
std::string Describe(const ExitStatus& status) {
  if (status.timedOut) return "still running";
  if (status.exited) return "exit code " + std::to_string(status.code);
  if (status.signaled) return std::string("signal ") + strsignal(status.signal);
  return "unknown";
}

// libvterm calls back into the session through these.
struct Callbacks {
  // The second position, where the cursor was, is not needed. Visibility also arrives through
  // SetTermProp; both write the same field, so the latest report counts.
  static int MoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
    auto* s = static_cast<PtySession*>(user);
    s->cursorRow_ = pos.row;
    s->cursorCol_ = pos.col;
    s->cursorVisible_ = visible != 0;
    return 1;
  }
  // Properties the session does not track are accepted as well: returning 1 tells libvterm that
  // the change was handled.
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<PtySession*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        s->cursorVisible_ = val->boolean != 0;
        break;
      case VTERM_PROP_ALTSCREEN:
        s->altScreen_ = val->boolean != 0;
        break;
      case VTERM_PROP_MOUSE:
        s->mouseMode_ = val->number;
        break;
      default:
        break;
    }
    return 1;
  }
  static void Output(const char* bytes, std::size_t len, void* user) {
    static_cast<PtySession*>(user)->Answer(bytes, len);
  }
};

namespace {
// Filled by position: the third slot is the cursor move, the fourth the property change. Damage
// needs no callback because the queries fetch cells on demand. libvterm keeps the pointer it is
// given, so the table must live as long as any session.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, &Callbacks::MoveCursor, &Callbacks::SetTermProp, nullptr, nullptr,
    nullptr, nullptr,
};
}  // namespace

PtySession::PtySession(const std::string& path, Options options)
    : options_(std::move(options)), rows_(options_.rows), cols_(options_.cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  // The size is passed in at creation, so the child finds the right one from its very first query.
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
    throw std::runtime_error(std::string("openpty: ") + strerror(errno));
  }
  // Close-on-exec keeps the child from holding these two descriptors after execve; a master left
  // open there would prevent Hangup from hanging up the line. The copies dup2 makes on 0, 1 and 2
  // do not inherit the flag and stay open.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Must come before the fork: afterwards the program may already have changed the settings.
  tcgetattr(slave_, &termiosAtStart_);

  int stdinFd = -1;
  if (options_.stdinPath) {
    stdinFd = open(options_.stdinPath->c_str(), O_RDONLY | O_CLOEXEC);
    if (stdinFd < 0) throw std::runtime_error("cannot open " + *options_.stdinPath);
  }

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  // The user pointer handed over here is this object, so a session must stay at its address;
  // copying it is deleted for the same reason among others.
  vterm_output_set_callback(vt_, &Callbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // Without this libvterm ignores the program's switches to the alternate screen, and altScreen_
  // would stay false.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
  if (pid_ == 0) {
    // Only a session leader without a controlling terminal can acquire one, so setsid has to
    // precede TIOCSCTTY. Owning the terminal is what brings the child SIGWINCH on Resize and
    // SIGHUP on Hangup.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    // Only the input can come from a file; output and errors go to the terminal either way.
    dup2(stdinFd >= 0 ? stdinFd : slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    ExecChild(path, options_);
  }
  if (stdinFd >= 0) close(stdinFd);
  // A blocking write to a full input queue could deadlock: the child may itself be stuck writing
  // output that only this process reads. Non-blocking, Reply gets EAGAIN and can pump instead.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled. Otherwise SIGKILL ends even a stopped child, and the waitpid leaves no
  // zombie.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (vt_ != nullptr) vterm_free(vt_);
}

// Repeats until everything is written, since the terminal may take only part: of 10 bytes with 4
// accepted, the next round offers the other 6. After Hangup the bytes are dropped, and an error
// other than EINTR or EAGAIN drops the rest.
void PtySession::Reply(const char* bytes, std::size_t count) {
  if (master_ < 0) return;
  while (count > 0) {
    ssize_t n = write(master_, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        Pump(1ms);  // let the child drain its input
        continue;
      }
      return;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

// Gate for automatic replies, both libvterm's and the one ScanKitty makes. Keys and mouse reports
// go straight to Reply, so switching answers off does not silence the user.
void PtySession::Answer(const char* bytes, std::size_t count) {
  if (answering_) Reply(bytes, count);
}

void PtySession::SendBytes(std::string_view bytes) {
  Reply(bytes.data(), bytes.size());
}

void PtySession::SendKey(Key key) {
  // The newest entry on the stack decides. An empty stack or flags of 0 mean the legacy form.
  bool kitty = !kittyStack_.empty() && kittyStack_.back() != 0;
  // Bit 2 of the flags asks for event types; flags 3 have it, flags 1 do not.
  bool events = kitty && (kittyStack_.back() & 2) != 0;
  struct Form {
    const char* legacy;
    const char* number;  // protocol: "CSI number ; mods [:event] final"
    char final;
  };
  Form f{};
  switch (key) {
    case Key::Up:
      f = {"\x1b[A", "1", 'A'};
      break;
    case Key::Down:
      f = {"\x1b[B", "1", 'B'};
      break;
    case Key::Right:
      f = {"\x1b[C", "1", 'C'};
      break;
    case Key::Left:
      f = {"\x1b[D", "1", 'D'};
      break;
    case Key::Home:
      f = {"\x1b[H", "1", 'H'};
      break;
    case Key::End:
      f = {"\x1b[F", "1", 'F'};
      break;
    case Key::PageUp:
      f = {"\x1b[5~", "5", '~'};
      break;
    case Key::PageDown:
      f = {"\x1b[6~", "6", '~'};
      break;
    case Key::Escape:
      f = {"\x1b", "27", 'u'};
      break;
    case Key::Return:
      f = {"\r", "13", 'u'};
      break;
    case Key::CtrlC:
      f = {"\x03", "99", 'u'};
      break;
  }
  if (!kitty) {
    SendBytes(f.legacy);
    return;
  }
  // The protocol sends modifiers as one plus a bit set: none is 1, Ctrl (4) is 5. Ctrl+C thus
  // becomes "ESC [ 99 ; 5 u", 99 being the code of 'c'.
  std::string mods = key == Key::CtrlC ? "5" : "1";
  std::string press = std::string("\x1b[") + f.number + ";" + mods + f.final;
  if (!events) {
    SendBytes(press);
    return;
  }
  // Event 1 is the press and 3 the release. Escape goes out as "ESC [ 27 ; 1:1 u" and then "ESC [
  // 27 ; 1:3 u".
  SendBytes(std::string("\x1b[") + f.number + ";" + mods + ":1" + f.final);
  SendBytes(std::string("\x1b[") + f.number + ";" + mods + ":3" + f.final);
}

namespace {
// The column comes before the row, both counted from 1. A left press at row 4, column 9 gives "ESC
// [ < 0 ; 10 ; 5 M"; the release differs only in its final 'm'.
std::string Sgr(int code, int row, int col, bool press) {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(col + 1) + ";" +
         std::to_string(row + 1) + (press ? "M" : "m");
}
}  // namespace

void PtySession::SendMousePress(int row, int col, MouseButton button) {
  SendBytes(Sgr(static_cast<int>(button), row, col, true));
}
void PtySession::SendMouseRelease(int row, int col, MouseButton button) {
  SendBytes(Sgr(static_cast<int>(button), row, col, false));
}
void PtySession::SendMouseDrag(int row, int col, MouseButton button) {
  // 32 marks a report as motion and is added to the button held: 32 for left, 34 for right.
  SendBytes(Sgr(32 + static_cast<int>(button), row, col, true));
}
void PtySession::SendMouseMove(int row, int col) {
  // Motion (32) plus 3, which stands for no button.
  SendBytes(Sgr(35, row, col, true));
}

void PtySession::Drag(int row, int col, int toRow, int toCol, MouseButton button, Duration step) {
  SendMouseMove(row, col);
  PumpFor(step);
  SendMousePress(row, col, button);
  PumpFor(step);
  while (row != toRow || col != toCol) {
    // Both axes advance in the same step until one arrives, so the path is diagonal first and
    // straight after. From (2,3) to (4,8) it visits (3,4), (4,5), (4,6), (4,7) and (4,8). With
    // equal start and end no motion is reported between press and release.
    if (row != toRow) row += toRow > row ? 1 : -1;
    if (col != toCol) col += toCol > col ? 1 : -1;
    SendMouseDrag(row, col, button);
    PumpFor(step);
  }
  SendMouseRelease(row, col, button);
  PumpFor(step);
}

void PtySession::Click(int row, int col, MouseButton button, Duration step) {
  SendMouseMove(row, col);
  PumpFor(step);
  SendMousePress(row, col, button);
  PumpFor(step);
  SendMouseRelease(row, col, button);
  PumpFor(step);
}

void PtySession::PumpFor(Duration duration) {
  const auto deadline = Clock::now() + duration;
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    // Pump returns as soon as a burst of output is over, so it is called again for the time left.
    // Rounding up keeps a remainder below one millisecond from becoming a zero timeout and a busy
    // loop.
    Pump(std::chrono::ceil<Duration>(deadline - now));
  }
}

// The keyboard protocol's query, push, pop and set (`CSI ? u`, `CSI > f u`, `CSI < n u`,
// `CSI = f u`). libvterm knows none of them and does not even report the pop, so they are
// picked out of the raw stream, before libvterm sees the chunk: a reply to the query then
// goes out ahead of libvterm's reply to a device-attributes query that follows it.
void PtySession::ScanKitty(std::string_view chunk) {
  // Joined to what the last chunk left unfinished, so a sequence split between reads is still seen
  // whole: "ESC [ > 1" now and "u" in the next read push 1 once.
  kittyScan_.append(chunk);
  // A view into kittyScan_, which must therefore stay unchanged until the scan is over.
  std::string_view s = kittyScan_;
  // Where the part to carry over begins; the full size means nothing is left over.
  std::size_t keep = s.size();
  std::size_t i = 0;
  while ((i = s.find("\x1b[", i)) != std::string_view::npos) {
    std::size_t j = i + 2;
    if (j >= s.size()) {
      keep = i;
      break;
    }
    char leader = s[j];
    if (leader != '?' && leader != '>' && leader != '<' && leader != '=') {
      i = j;
      continue;
    }
    ++j;
    // -1 means that no digits were given, which push, pop and set each treat in their own way. For
    // "12" the value goes from -1 to 1 to 12.
    long value = -1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      value = (value < 0 ? 0 : value * 10) + (s[j] - '0');
      ++j;
    }
    if (j >= s.size()) {
      keep = i;
      break;
    }
    // Other sequences with the same leader, such as "ESC [ ? 25 h", end differently and are left
    // to libvterm.
    if (s[j] == 'u') {
      switch (leader) {
        case '?':
          if (options_.answerKittyQuery) {
            std::string answer =
                "\x1b[?" + std::to_string(kittyStack_.empty() ? 0 : kittyStack_.back()) + "u";
            Answer(answer.data(), answer.size());
          }
          break;
        case '>':
          kittyStack_.push_back(static_cast<int>(value < 0 ? 0 : value));
          break;
        case '<':
          // Without a number one entry is popped. A count larger than the stack just empties it.
          for (long n = value < 0 ? 1 : value; n > 0 && !kittyStack_.empty(); --n) {
            kittyStack_.pop_back();
          }
          break;
        default:
          // Changes the newest entry in place; with nothing pushed the request has no effect.
          if (!kittyStack_.empty()) kittyStack_.back() = static_cast<int>(value < 0 ? 0 : value);
          break;
      }
    }
    i = j;
  }
  // An ESC at the very end may begin a sequence the next read finishes.
  if (keep == s.size() && !s.empty() && s.back() == '\x1b') keep = s.size() - 1;
  if (keep == s.size()) {
    kittyScan_.clear();
  } else {
    kittyScan_.erase(0, keep);
  }
}

// The one way into the raw log and the emulator, whoever did the reading. Held output therefore
// appears in neither until it is released.
void PtySession::Feed(const char* bytes, std::size_t count) {
  ScanKitty(std::string_view(bytes, count));
  raw_.append(bytes, count);
  vterm_input_write(vt_, bytes, count);
  vterm_screen_flush_damage(screen_);
}

bool PtySession::Pump(Duration timeout) {
  if (master_ < 0 || !reading_) {
    // The short sleep keeps the wait loops from spinning when there is nothing to read, while 5 ms
    // at most still lets them check their condition often.
    std::this_thread::sleep_for(std::min(timeout, Duration(5)));
    return false;
  }
  auto deadline = Clock::now() + timeout;
  bool any = false;
  char buffer[65536];
  for (;;) {
    // Until something arrives the poll may wait for the whole timeout, and even an expired or zero
    // timeout polls once. After the first read each further wait is 3 ms, so steady output can
    // keep the call going beyond its timeout.
    auto now = Clock::now();
    int wait = 0;
    if (!any && now < deadline) {
      wait = static_cast<int>(std::chrono::ceil<Duration>(deadline - now).count());
    } else if (any) {
      wait = 3;  // drain what follows closely, then hand back
    }
    pollfd p{master_, POLLIN, 0};
    int r = poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return any;
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0 && holding_) {
      // Kept unparsed, so queries in it are not answered yet and a frame's end is not looked for.
      held_.append(buffer, static_cast<std::size_t>(n));
      any = true;
      continue;
    }
    if (n > 0) {
      Feed(buffer, static_cast<std::size_t>(n));
      any = true;
      // A frame ends with the end of synchronized output: hand it back at once instead
      // of waiting for more, so that a caller's timing is not the drain's.
      if (raw_.ends_with("\x1b[?2026l")) return true;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // EIO: no slave left open (cannot happen while we hold one) or hung up.
    return any;
  }
}

std::size_t PtySession::PumpBytes(std::size_t count, Duration timeout) {
  std::size_t got = 0;
  char buffer[4096];
  for (const auto deadline = Clock::now() + timeout; master_ >= 0 && got < count;) {
    const auto now = Clock::now();
    if (now >= deadline) break;
    pollfd p{master_, POLLIN, 0};
    const int r =
        poll(&p, 1, static_cast<int>(std::chrono::ceil<Duration>(deadline - now).count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    // The read is capped at what is still wanted, so the rest stays in the pty and keeps pressing
    // on the program. For 10000 bytes the largest possible reads are 4096, 4096 and 1808.
    const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got));
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    Feed(buffer, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool PtySession::ReadOnce(Duration timeout) {
  // With reading stopped or the line gone, Pump's short sleep serves here too.
  if (master_ < 0 || !reading_) return Pump(timeout);
  const auto deadline = Clock::now() + timeout;
  char buffer[65536];
  for (;;) {
    const auto wait = std::chrono::ceil<Duration>(deadline - Clock::now()).count();
    pollfd p{master_, POLLIN, 0};
    // A deadline already passed gives a negative wait, which poll would take as wait forever; 0
    // makes it a single check.
    const int r = poll(&p, 1, static_cast<int>(std::max<long long>(wait, 0)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      if (holding_) {
        held_.append(buffer, static_cast<std::size_t>(n));
      } else {
        Feed(buffer, static_cast<std::size_t>(n));
      }
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return false;
  }
}

bool PtySession::WaitFor(const std::function<bool()>& predicate, Duration timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before any pumping, so a condition that already holds returns at once without
    // reading.
    if (predicate()) return true;
    auto now = Clock::now();
    if (now >= deadline) return predicate();
    // At most 20 ms per round, so a condition that does not depend on output is noticed soon as
    // well.
    Pump(std::min(std::chrono::ceil<Duration>(deadline - now), Duration(20)));
  }
}

bool PtySession::WaitForText(std::string_view text, Duration timeout) {
  return WaitFor([&] { return Contains(text); }, timeout);
}

bool PtySession::WaitForRow(int row, std::string_view text, Duration timeout) {
  // Row's temporary string lives until the comparison is done, so the trimmed view of it is still
  // valid there.
  return WaitFor([&] { return TrimRight(Row(row)) == TrimRight(text); }, timeout);
}

bool PtySession::WaitQuiet(Duration quiet, Duration timeout) {
  auto deadline = Clock::now() + timeout;
  // Counting starts with the call: silence before it does not help, so success takes at least
  // `quiet`.
  auto last = Clock::now();
  while (Clock::now() < deadline) {
    if (Pump(Duration(5))) {
      last = Clock::now();
    } else if (Clock::now() - last >= quiet) {
      return true;
    }
  }
  return false;
}

// The kernel hands out an exit status once; a second waitpid for the same child would fail. The
// first answer is stored and given to every later caller, with `options` no longer mattering.
std::optional<ExitStatus> PtySession::Reap(int options) {
  if (status_) return status_;
  int st = 0;
  pid_t r = waitpid(pid_, &st, options);
  if (r == pid_) status_ = FromWaitStatus(st);
  return status_;
}

std::optional<ExitStatus> PtySession::Poll() {
  return Reap(WNOHANG);
}

int PtySession::WaitStopped(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    int st = 0;
    if (waitpid(pid_, &st, WUNTRACED | WNOHANG) == pid_) {
      // A stop is returned but not stored, since the child can be continued and end later. An end
      // seen here has been reaped by this very call, so it must go into status_ or Poll and
      // WaitExit would never learn of it.
      if (WIFSTOPPED(st)) return WSTOPSIG(st);
      status_ = FromWaitStatus(st);
      break;
    }
    if (Clock::now() >= deadline) break;
    Pump(Duration(10));
  }
  return 0;
}

ExitStatus PtySession::WaitExit(Duration timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (auto s = Reap(WNOHANG)) {
      Pump(Duration(10));  // what it wrote last
      return *s;
    }
    if (Clock::now() >= deadline) {
      // A timeout is not stored and the child keeps running, so the caller can wait again.
      ExitStatus s;
      s.timedOut = true;
      return s;
    }
    Pump(Duration(10));
  }
}

std::string PtySession::Row(int row) const {
  std::string out;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    if (cell.width == 0 && col > 0) continue;  // the right half of a wide character
    if (cell.chars[0] == 0) {
      // Cells never written read as blanks, so narrow text keeps its column even behind a gap.
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(out, cell.chars[i]);
    }
  }
  return out;
}

std::vector<std::string> PtySession::Screen() const {
  std::vector<std::string> rows;
  for (int r = 0; r < rows_; ++r) rows.emplace_back(TrimRight(Row(r)));
  return rows;
}

std::string PtySession::ScreenText() const {
  std::string out;
  for (const auto& r : Screen()) {
    out += r;
    out += '\n';
  }
  return out;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool PtySession::Contains(std::string_view text) const {
  for (int r = 0; r < rows_; ++r) {
    if (Row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

Cell PtySession::CellAt(int row, int col) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  Cell out;
  if (c.chars[0] == 0) {
    out.text = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
      AppendUtf8(out.text, c.chars[i]);
    }
  }
  out.fgDefault = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
  out.bgDefault = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  // Conversion works on copies, because it rewrites the colour in place and the default marks
  // belong to the original.
  VTermColor fg = c.fg;
  VTermColor bg = c.bg;
  vterm_screen_convert_color_to_rgb(screen_, &fg);
  vterm_screen_convert_color_to_rgb(screen_, &bg);
  // Packed as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 make 0x123456.
  out.fg = (std::uint32_t{fg.rgb.red} << 16) | (std::uint32_t{fg.rgb.green} << 8) | fg.rgb.blue;
  out.bg = (std::uint32_t{bg.rgb.red} << 16) | (std::uint32_t{bg.rgb.green} << 8) | bg.rgb.blue;
  out.blink = c.attrs.blink != 0;
  out.reverse = c.attrs.reverse != 0;
  out.bold = c.attrs.bold != 0;
  return out;
}

// raw_ only ever grows, so the difference to the size noted last time is what was added since.
// Held output counts once it is released.
std::size_t PtySession::TakeOutputCount() {
  std::size_t n = raw_.size() - counted_;
  counted_ = raw_.size();
  return n;
}

// Asked through our own slave descriptor, which works after the child has ended. After Hangup the
// query fails and the zeroed struct comes back.
termios PtySession::CurrentTermios() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

void PtySession::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator is resized before the kernel tells the program, so the redraw that follows is
  // parsed at the new size.
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::Signal(int sig) {
  if (!status_ && pid_ > 0) kill(pid_, sig);
}

void PtySession::WriteToTerminal(std::string_view bytes) {
  std::size_t done = 0;
  while (slave_ >= 0 && done < bytes.size()) {
    const ssize_t n = write(slave_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The bytes come back through the master like the program's own, so they also land in the raw
  // output and its count.
  Pump(Duration(20));
}

void PtySession::StopReading() {
  reading_ = false;
}

void PtySession::ResumeReading() {
  reading_ = true;
}

void PtySession::FillTerminalQueue() {
  if (slave_ < 0) return;
  const int flags = fcntl(slave_, F_GETFL);
  // The flag belongs to the open terminal that the child's standard streams share, not just to
  // this descriptor. It has to be put back below, or the child's writes would fail when the queue
  // is full instead of blocking.
  fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
  // Large writes first, then single bytes for the last of the room.
  const std::string zeros(4096, '\0');
  for (std::size_t size : {zeros.size(), std::size_t{1}}) {
    while (write(slave_, zeros.data(), size) > 0) {
    }
  }
  fcntl(slave_, F_SETFL, flags);
}

std::size_t PtySession::InputWaiting() const {
  int count = 0;
  if (slave_ < 0 || ioctl(slave_, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

void PtySession::HoldOutput() {
  holding_ = true;
}

void PtySession::ReleaseOutput() {
  holding_ = false;
  // Fed as a single chunk, so the replies to any queries in it go out only now.
  const std::string held = std::move(held_);
  held_.clear();
  if (!held.empty()) Feed(held.data(), held.size());
}

void PtySession::SetAnswering(bool on) {
  answering_ = on;
}

std::string PtySession::TakeNextReaderInput() {
  if (slave_ < 0) return {};
  // Out of canonical mode the whole queue is readable, finished line or not; the
  // settings go back as they were afterwards.
  termios before{};
  tcgetattr(slave_, &before);
  termios raw = before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at 0 a read returns 0 at once when the queue is empty, which ends the loop below
  // instead of blocking it.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // TCSANOW leaves the waiting input alone; TCSAFLUSH would discard the very bytes to be read.
  tcsetattr(slave_, TCSANOW, &raw);
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(slave_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  tcsetattr(slave_, TCSANOW, &before);
  return out;
}

void PtySession::SetTermios(const termios& settings) {
  if (slave_ >= 0) tcsetattr(slave_, TCSANOW, &settings);
}

void PtySession::Hangup() {
  if (master_ >= 0) close(master_);
  // The -1 in both fields is what later calls test to turn into no-ops; it also prevents a second
  // close in the destructor.
  master_ = -1;
  // Our own slave descriptor would keep the line open for the reader; drop it too.
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
}

bool SameTermios(const termios& a, const termios& b, std::string* difference) {
  std::string diff;
  auto flag = [&](const char* name, tcflag_t x, tcflag_t y) {
    if (x != y) {
      char text[96];
      // Flag words are shown in octal with a leading 0: 10 against 8 in c_lflag reads "c_lflag 012
      // vs 010; ".
      snprintf(text, sizeof text, "%s %#o vs %#o; ", name, static_cast<unsigned>(x),
               static_cast<unsigned>(y));
      diff += text;
    }
  };
  flag("c_iflag", a.c_iflag, b.c_iflag);
  flag("c_oflag", a.c_oflag, b.c_oflag);
  flag("c_cflag", a.c_cflag, b.c_cflag);
  flag("c_lflag", a.c_lflag, b.c_lflag);
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) diff += "speed; ";
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) diff += "c_cc[" + std::to_string(i) + "]; ";
  }
  // Written on agreement too, as an empty string, so an old text in it does not survive.
  if (difference != nullptr) *difference = diff;
  return diff.empty();
}

CapturedRun RunWithoutTerminal(const std::string& path, const std::string& stdinPath,
                               Duration timeout, std::vector<std::string> args) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  int in = open(stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::runtime_error("cannot open " + stdinPath);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();  // no controlling terminal either
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    Options options;
    // Takes COLORTERM out of the child's environment; TERM keeps its default value.
    options.colorTerm.clear();
    options.args = std::move(args);
    ExecChild(path, options);
  }
  close(in);
  // The parent has to give up its write ends: while one is open, reading the pipe never reports
  // its end.
  close(out[1]);
  close(err[1]);
  CapturedRun run;
  auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  // Counts the pipes not yet at their end. From here on the name hides the system call used above.
  int open = 2;
  while (open > 0 && Clock::now() < deadline) {
    // Both pipes are watched together, since draining one first could leave the child blocked on
    // the other. The 20 ms limit lets the loop look at the deadline even when nothing comes.
    int r = poll(fds, 2, 20);
    if (r < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe is no longer watched, and the
        // cleanup at the end does not close it twice.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int st = 0;
  pid_t r = 0;
  // r stays 0 while the child runs and also when the deadline had passed before the first check;
  // both lead to the kill below.
  while (Clock::now() < deadline && (r = waitpid(pid, &st, WNOHANG)) == 0) {
    std::this_thread::sleep_for(5ms);
  }
  if (r == pid) {
    run.status = FromWaitStatus(st);
  } else {
    kill(pid, SIGKILL);
    // Waits without a limit, which SIGKILL keeps short, and reaps the child so that no zombie
    // remains.
    waitpid(pid, &st, 0);
    run.status.timedOut = true;
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  return run;
}

}  // namespace pty
