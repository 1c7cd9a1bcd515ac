// The same frames as EncodeBench's program frames, drawn by ncurses into a file as the
// terminal (newterm on it, 80×25, the terminfo entry with the colour mode's colours): its
// bytes and its time per frame, so the screen writer is compared with a measurement.
// The time covers putting the frame's cells into ncurses' window and the update.

#include <benchmark/benchmark.h>
#include <curses.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hosts/terminal/FrameEncoder.h"
#include "platform/Cp437.h"
#include "tests/support/ProgramFrames.h"

namespace {

using pc::term::ColourMode;
using pc::term::TextFrame;

// Owns an ncurses screen whose terminal is a temporary file, so the growth of that file is what a
// frame costs. ncurses keeps the current screen and its window in globals, which Draw uses, so
// work with one instance at a time.
class CursesTerminal {
 public:
  explicit CursesTerminal(ColourMode mode) {
    // Comes before newterm because ncurses takes the character encoding from the locale; the
    // box-drawing characters need UTF-8.
    std::setlocale(LC_ALL, "C.UTF-8");
    // A file has no window size to ask for; these two make the screen 25 × 80 whatever size the
    // terminfo entry gives.
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    output_ = std::tmpfile();
    input_ = std::fopen("/dev/null", "r");
    const char* type = mode == ColourMode::TrueColour   ? "xterm-direct"
                       : mode == ColourMode::Palette256 ? "xterm-256color"
                                                        : "xterm-16color";
    screen_ = newterm(type, output_, input_);
    if (screen_ == nullptr) {
      std::fprintf(stderr, "ncurses does not know %s\n", type);
      std::exit(1);
    }
    set_term(screen_);
    start_color();
    idlok(stdscr, TRUE);  // lets it scroll
    // A pair for each colour attribute (blink is an attribute of its own).
    for (int attribute = 0; attribute < 128; ++attribute) {
      const int fg = attribute & 0x0F;
      const int bg = attribute >> 4;
      const auto colour = [mode](int cga) {
        return mode == ColourMode::TrueColour   ? static_cast<int>(pc::term::kCgaPalette[cga])
               : mode == ColourMode::Palette256 ? static_cast<int>(pc::term::kCgaTo256[cga])
                                                : static_cast<int>(pc::term::kCgaToAnsi[cga]);
      };
      // Pair 0 is reserved for the default colours, hence the + 1: attribute 1Fh, white on blue,
      // is pair 32. The extended call takes ints, which 24-bit colours need.
      init_extended_pair(attribute + 1, colour(fg), colour(bg));
    }
  }
  // endwin still writes to the output, so the files are closed last.
  ~CursesTerminal() {
    endwin();
    delscreen(screen_);
    std::fclose(output_);
    std::fclose(input_);
  }
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  /// Draws the frame; the bytes written for it.
  long Draw(const TextFrame& frame) {
    const long before = Written();
    cchar_t row[TextFrame::kColumns];
    for (int r = 0; r < TextFrame::kRows; ++r) {
      for (int c = 0; c < TextFrame::kColumns; ++c) {
        const std::uint8_t code = frame.cells[(r * TextFrame::kColumns + c) * 2];
        const std::uint8_t attribute = frame.cells[(r * TextFrame::kColumns + c) * 2 + 1];
        const wchar_t text[2] = {static_cast<wchar_t>(cp437::kToUnicode[code]), 0};
        // Has to match the constructor's numbering: attribute 9Fh gives pair 32, and its top bit
        // becomes A_BLINK.
        const int pair = (attribute & 0x7F) + 1;
        setcchar(&row[c], text, (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL,
                 static_cast<short>(pair), nullptr);
      }
      // Writes a whole row without advancing the cursor or wrapping, so filling the bottom right
      // cell cannot scroll the window.
      mvadd_wchnstr(r, 0, row, TextFrame::kColumns);
    }
    curs_set(frame.cursorVisible ? 1 : 0);
    // With the cursor hidden, ncurses may leave it where the update ended, which saves the bytes
    // of moving it.
    leaveok(stdscr, frame.cursorVisible ? FALSE : TRUE);
    // Comes after the rows, since their calls move the window's cursor too. Offset 242 is row 3,
    // column 2.
    move(frame.cursorOffset / TextFrame::kColumns, frame.cursorOffset % TextFrame::kColumns);
    refresh();
    return Written() - before;
  }

  /// Makes the next Draw a full paint.
  void Invalidate() { clearok(curscr, TRUE); }

 private:
  long Written() const {
    // fstat does not see bytes still in stdio's buffer. Draw calls this twice, so both flushes and
    // size queries are part of the timed work.
    std::fflush(output_);
    struct stat s {};
    fstat(fileno(output_), &s);
    return static_cast<long>(s.st_size);
  }

  std::FILE* output_;
  std::FILE* input_;
  SCREEN* screen_;
};

void RunSequence(benchmark::State& state, const program_frames::FrameSequence& frames) {
  CursesTerminal terminal(static_cast<ColourMode>(state.range(0)));
  terminal.Draw(frames[0]);
  long total = 0;
  long most = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const long bytes = terminal.Draw(frames[i]);
    total += bytes;
    most = std::max(most, bytes);
  }
  // Enters the loop as if a sequence had just ended, so frames[0] is painted untimed before
  // frames[1] is timed.
  std::size_t next = frames.size();
  for (auto _ : state) {
    if (next == frames.size()) {
      state.PauseTiming();
      terminal.Invalidate();
      terminal.Draw(frames[0]);
      next = 1;
      state.ResumeTiming();
    }
    terminal.Draw(frames[next++]);
  }
  state.counters["bytes"] = static_cast<double>(total) / static_cast<double>(frames.size() - 1);
  state.counters["most_bytes"] = static_cast<double>(most);
}

void BM_CursesPageDown(benchmark::State& state) {
  RunSequence(state, program_frames::Recorded().pageDown);
}
BENCHMARK(BM_CursesPageDown)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

void BM_CursesLineScroll(benchmark::State& state) {
  RunSequence(state, program_frames::Recorded().lineScroll);
}
BENCHMARK(BM_CursesLineScroll)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

void BM_CursesPageUp(benchmark::State& state) {
  RunSequence(state, program_frames::Recorded().pageUp);
}
BENCHMARK(BM_CursesPageUp)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

void BM_CursesLineScrollUp(benchmark::State& state) {
  RunSequence(state, program_frames::Recorded().lineScrollUp);
}
BENCHMARK(BM_CursesLineScrollUp)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

void BM_CursesBlink(benchmark::State& state) {
  RunSequence(state, program_frames::Recorded().blink);
}
// The argument also picks the terminfo entry: 0 is xterm-direct, 1 xterm-256color, 2
// xterm-16color. EncodeBench uses the same numbers, so results compare mode by mode.
BENCHMARK(BM_CursesBlink)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode(0=24bit,1=256,2=16)");

}  // namespace

BENCHMARK_MAIN();
