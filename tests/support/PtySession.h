#pragma once
// A program run under a pseudo-terminal, watched through a terminal emulator (libvterm).
//
// The session plays the user's terminal: it answers what a terminal answers (device
// attributes and the like come from libvterm; the keyboard protocol query can be answered
// too, see Options::answerKittyQuery), sends keys and SGR mouse reports, and lets a test
// wait until the screen shows what it expects. Single-threaded: every wait pumps the
// pty itself, so output never piles up and the child never blocks on a full pty.
//
//   pty::PtySession s(DAMEN_BINARY);
//   ASSERT_TRUE(s.WaitForText("berechnet", 3s));
//   s.SendKey(pty::Key::Escape);
//   auto status = s.WaitExit(3s);
//
// Rows and columns are 0-based in every query; the mouse takes 0-based cells as well and
// encodes them 1-based as the terminal does.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace pty {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

struct Options {
  int rows = 25;
  int cols = 80;
  std::vector<std::string> args;           ///< arguments after the program's path
  std::map<std::string, std::string> env;  ///< set on top of TERM/COLORTERM below
  std::vector<std::string> unsetEnv;       ///< removed from the inherited environment
  std::string term = "xterm-256color";
  std::string colorTerm = "truecolor";
  /// Answer the keyboard protocol query `CSI ? u` with `CSI ? 0 u` (libvterm itself
  /// stays silent), so the program believes the terminal has the protocol.
  bool answerKittyQuery = false;
  /// When set, the child's standard input is this file instead of the terminal.
  std::optional<std::string> stdinPath;
};

/// How a child ended.
struct ExitStatus {
  bool exited = false;  ///< ended by exit(): `code` holds the exit code
  int code = -1;
  bool signaled = false;  ///< ended by a signal: `signal` holds its number
  int signal = 0;
  bool timedOut = false;  ///< still running when the wait gave up
};
std::string Describe(const ExitStatus& status);

enum class Key { Up, Down, Left, Right, Home, End, PageUp, PageDown, Escape, Return, CtrlC };

enum class MouseButton { Left = 0, Middle = 1, Right = 2 };

/// One screen cell as the terminal shows it. Colours are 0xRRGGBB after the emulator's
/// palette (indexed colours converted); `fgDefault`/`bgDefault` when no colour was set.
struct Cell {
  std::string text;  ///< UTF-8; " " for an empty cell
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  bool fgDefault = true;
  bool bgDefault = true;
  bool blink = false;
  bool reverse = false;
  bool bold = false;
};

class PtySession {
 public:
  /// Starts `path` under a new pty of the given size. Throws std::runtime_error when the
  /// pty or the process cannot be created.
  explicit PtySession(const std::string& path, Options options = {});
  ~PtySession();  ///< kills the child (SIGKILL) if it is still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t Pid() const { return pid_; }

  // --- Input ---------------------------------------------------------------------
  void SendBytes(std::string_view bytes);
  /// A key as an xterm sends it, or, while the program has the keyboard protocol pushed,
  /// as a press (and a release, when it asked for event types) in that protocol.
  void SendKey(Key key);
  void SendMousePress(int row, int col, MouseButton button = MouseButton::Left);
  void SendMouseRelease(int row, int col, MouseButton button = MouseButton::Left);
  /// Motion with `button` held down.
  void SendMouseDrag(int row, int col, MouseButton button = MouseButton::Left);
  /// Motion with no button held.
  void SendMouseMove(int row, int col);
  /// Move to (row, col), press, drag in single-cell steps to (toRow, toCol), release
  /// there, reading the screen for `step` between reports so that a program that polls
  /// the mouse now and then sees each of them.
  void Drag(int row, int col, int toRow, int toCol, MouseButton button = MouseButton::Left,
            Duration step = 30ms);
  /// Move to (row, col), press and release there, `step` apart.
  void Click(int row, int col, MouseButton button = MouseButton::Left, Duration step = 30ms);

  // --- Waiting -------------------------------------------------------------------
  /// Reads what the program wrote for up to `timeout` (returns early once something
  /// arrived and nothing more followed within a few milliseconds). True if anything came.
  bool Pump(Duration timeout = 20ms);
  /// One read of what the program wrote, waiting up to `timeout` for it; true if anything
  /// came. For timings that must look at the screen after every read, without the drain.
  bool ReadOnce(Duration timeout);
  /// Reads what the program writes for all of `duration`.
  void PumpFor(Duration duration);
  /// Reads at most `count` bytes of what the program wrote, waiting up to `timeout` for
  /// them (also while not reading: a terminal that takes a little, then stalls again).
  /// The number read.
  std::size_t PumpBytes(std::size_t count, Duration timeout = 1s);
  /// Pumps until `predicate` holds or the timeout runs out; the predicate's last answer.
  bool WaitFor(const std::function<bool()>& predicate, Duration timeout);
  /// Waits until `text` (UTF-8) appears somewhere on the screen.
  bool WaitForText(std::string_view text, Duration timeout);
  /// Waits until row `row` equals `text` once trailing blanks are removed from both.
  bool WaitForRow(int row, std::string_view text, Duration timeout);
  /// Waits until the program has written nothing for `quiet`, at most `timeout`.
  bool WaitQuiet(Duration quiet, Duration timeout);
  /// Waits for the child to end, pumping output meanwhile.
  ExitStatus WaitExit(Duration timeout);
  /// The exit status if the child has ended, without waiting.
  std::optional<ExitStatus> Poll();
  /// Waits until the child is stopped (job control), pumping output meanwhile; the
  /// signal that stopped it, or 0 when it did not stop in time (or ended: see Poll()).
  int WaitStopped(Duration timeout);

  // --- The screen ----------------------------------------------------------------
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  std::string Row(int row) const;           ///< UTF-8, full width, trailing blanks kept
  std::vector<std::string> Screen() const;  ///< every row, trailing blanks removed
  std::string ScreenText() const;           ///< Screen() joined with newlines
  Cell CellAt(int row, int col) const;
  bool Contains(std::string_view text) const;

  int CursorRow() const { return cursorRow_; }
  int CursorCol() const { return cursorCol_; }
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  /// 0 none, 1 clicks, 2 drag, 3 all motion (libvterm's VTERM_PROP_MOUSE values).
  int MouseMode() const { return mouseMode_; }
  /// Keyboard protocol flags pushed and not yet popped, newest last.
  const std::vector<int>& KittyStack() const { return kittyStack_; }

  /// Everything the program wrote, unparsed.
  const std::string& RawOutput() const { return raw_; }
  /// Bytes written since the last call (or since start).
  std::size_t TakeOutputCount();

  // --- The terminal device -------------------------------------------------------
  /// The pty's settings as they were before the child started, and as they are now.
  const termios& TermiosAtStart() const { return termiosAtStart_; }
  termios CurrentTermios() const;
  /// New size: TIOCSWINSZ on the pty (the kernel sends SIGWINCH) and the emulator.
  void Resize(int rows, int cols);
  void Signal(int signal);
  /// A terminal that has stopped reading (a stalled connection, a stopped emulator): until
  /// ResumeReading() nothing the program writes is read, so its output backs up and its
  /// writes block. Waits go on (WaitExit still reaps) but see no new output.
  void StopReading();
  void ResumeReading();
  /// Fills what room is left in the terminal's queue from the program's side (with NUL
  /// bytes, which a terminal ignores), as output stuck behind a stalled connection does:
  /// while the terminal reads nothing (StopReading), the program's next write finds no
  /// room at all, however short.
  void FillTerminalQueue();
  /// Bytes sent to the program (SendBytes and the like) that it has not read yet.
  std::size_t InputWaiting() const;
  /// A terminal that has received what the program wrote but not yet acted on it: from
  /// HoldOutput() on, output is read but kept back (HeldOutput()) until ReleaseOutput()
  /// hands it to the emulator, as if it all arrived then.
  void HoldOutput();
  void ReleaseOutput();
  const std::string& HeldOutput() const { return held_; }
  /// A terminal that answers no query: what the emulator would reply (device attributes,
  /// the keyboard protocol query) is dropped while this is off. On by default.
  void SetAnswering(bool on);
  /// What the next program to read the terminal (the shell, once this one has ended)
  /// would get: everything waiting in the terminal's input queue, read the way a line
  /// editor reads it (not waiting for a line end). Read and gone.
  std::string TakeNextReaderInput();
  /// Writes to the terminal from the program's side, as another program sharing the
  /// terminal (a shell while the child is stopped, say) would; it shows on the screen.
  void WriteToTerminal(std::string_view bytes);
  /// Sets the terminal's settings, as such a program would.
  void SetTermios(const termios& settings);
  /// The terminal goes away: the pty's master side is closed, the child's terminal
  /// hangs up. Nothing can be read afterwards; WaitExit still works.
  void Hangup();

 private:
  friend struct Callbacks;
  void Feed(const char* bytes, std::size_t count);
  void Reply(const char* bytes, std::size_t count);
  void Answer(const char* bytes, std::size_t count);  // the emulator's replies
  void ScanKitty(std::string_view chunk);
  std::optional<ExitStatus> Reap(int options);

  int master_ = -1;
  int slave_ = -1;  // kept open so the settings can be read after the child has ended
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  Options options_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 0;
  int cols_ = 0;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int mouseMode_ = 0;
  bool reading_ = true;
  bool answering_ = true;
  bool holding_ = false;
  std::string held_;
  std::vector<int> kittyStack_;
  std::string kittyScan_;  // unfinished escape sequence carried between reads
  std::string raw_;
  std::size_t counted_ = 0;
  termios termiosAtStart_{};
};

/// Runs `path` without any terminal: standard input from `stdinPath`, standard output and
/// error into pipes, in a session of its own (no controlling terminal).
struct CapturedRun {
  ExitStatus status;
  std::string out;
  std::string err;
};
CapturedRun RunWithoutTerminal(const std::string& path, const std::string& stdinPath,
                               Duration timeout, std::vector<std::string> args = {});

/// True when the two settings agree in every flag word, the speeds and the control
/// characters; `difference` (if given) names what differs.
bool SameTermios(const termios& a, const termios& b, std::string* difference = nullptr);

}  // namespace pty
