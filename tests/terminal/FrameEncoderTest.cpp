#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/terminal/FrameEncoder.h"
#include "platform/Cp437.h"
#include "tests/support/ProgramFrames.h"
#include "tests/support/VtermEmulator.h"

namespace pc::term {
namespace {

using vterm_replay::Emulator;

char32_t Glyph(std::uint8_t code) {
  return code == 0 || code == 0xFF ? U' ' : cp437::kToUnicode[code];
}

// Checks that the emulator shows `frame` wherever the two overlap, blank in the
// terminal's own colours elsewhere.
void ExpectShows(const Emulator& emu, const TextFrame& frame, ColourMode mode,
                 const std::string& when) {
  int failures = 0;
  for (int r = 0; r < emu.Rows() && failures < 5; ++r) {
    for (int c = 0; c < emu.Columns() && failures < 5; ++c) {
      const VTermScreenCell cell = emu.Cell(c, r);
      const std::string where =
          when + " at column " + std::to_string(c) + " row " + std::to_string(r);
      if (r >= TextFrame::kRows || c >= TextFrame::kColumns) {
        if (cell.chars[0] != 0 && cell.chars[0] != U' ') {
          ++failures;
          ADD_FAILURE() << where << ": outside the frame but shows U+" << std::hex << cell.chars[0];
        } else if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
          ++failures;
          ADD_FAILURE() << where << ": outside the frame but in colour, fg " << std::hex
                        << emu.Rgb(cell.fg) << " bg " << emu.Rgb(cell.bg);
        }
        continue;
      }
      const std::uint8_t ch = frame.cells[(r * 80 + c) * 2];
      const std::uint8_t attr = frame.cells[(r * 80 + c) * 2 + 1];
      const std::uint8_t fg = attr & 15;
      const std::uint8_t bg = (attr >> 4) & 7;
      const char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      bool ok =
          shown == Glyph(ch) && cell.width == 1 && (cell.attrs.blink != 0) == ((attr & 0x80) != 0);
      switch (mode) {
        case ColourMode::TrueColour:
          ok = ok && VTERM_COLOR_IS_RGB(&cell.fg) && VTERM_COLOR_IS_RGB(&cell.bg) &&
               emu.Rgb(cell.fg) == kCgaPalette[fg] && emu.Rgb(cell.bg) == kCgaPalette[bg];
          break;
        case ColourMode::Palette256:
          ok = ok && VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg) &&
               cell.fg.indexed.idx == kCgaTo256[fg] && cell.bg.indexed.idx == kCgaTo256[bg];
          break;
        case ColourMode::Palette16:
          ok = ok && VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg) &&
               cell.fg.indexed.idx == kCgaToAnsi[fg] && cell.bg.indexed.idx == kCgaToAnsi[bg];
          break;
      }
      if (!ok) {
        ++failures;
        ADD_FAILURE() << where << ": wanted code " << int(ch) << " attribute " << int(attr)
                      << ", shows U+" << std::hex << static_cast<std::uint32_t>(shown) << " blink "
                      << cell.attrs.blink << " fg " << emu.Rgb(cell.fg) << " bg "
                      << emu.Rgb(cell.bg);
      }
    }
  }
  const int cursorRow = frame.cursorOffset / 80;
  const int cursorColumn = frame.cursorOffset % 80;
  const bool wantCursor =
      frame.cursorVisible && cursorRow < emu.Rows() && cursorColumn < emu.Columns();
  EXPECT_EQ(emu.CursorVisible(), wantCursor) << when;
  if (wantCursor) {
    EXPECT_EQ(emu.Cursor().row, cursorRow) << when;
    EXPECT_EQ(emu.Cursor().col, cursorColumn) << when;
  }
}

// Every character code and every attribute somewhere on the screen, boxes among them.
TextFrame AllCodesFrame() {
  TextFrame f;
  for (int i = 0; i < 2000; ++i) {
    f.cells[i * 2] = static_cast<std::uint8_t>(i);
    f.cells[i * 2 + 1] = static_cast<std::uint8_t>((i / 3) * 7);
  }
  f.cursorVisible = true;
  f.cursorOffset = 5 * 80 + 7;
  return f;
}

struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

class FrameEncoderModes : public ::testing::TestWithParam<ColourMode> {};

TEST_P(FrameEncoderModes, FullPaintThenDiffsReproduceEveryFrame) {
  const ColourMode mode = GetParam();
  Emulator emu(80, 25);
  FrameEncoder encoder(mode);
  encoder.SetTerminalSize(80, 25);
  TextFrame frame = AllCodesFrame();
  std::vector<std::uint8_t> out;
  encoder.Encode(frame, out);
  emu.Feed(out);
  ExpectShows(emu, frame, mode, "full paint");

  Lcg rng{12345};
  for (int step = 0; step < 60; ++step) {
    // A few scattered cells, sometimes a run, sometimes the cursor.
    const int changes = 1 + static_cast<int>(rng.Next() % 12);
    for (int k = 0; k < changes; ++k) {
      const int cell = static_cast<int>(rng.Next() % 2000);
      const int run = rng.Next() % 4 == 0 ? static_cast<int>(rng.Next() % 90) : 1;
      for (int j = cell; j < cell + run && j < 2000; ++j) {
        frame.cells[j * 2] = static_cast<std::uint8_t>(rng.Next());
        if (rng.Next() % 3 == 0) frame.cells[j * 2 + 1] = static_cast<std::uint8_t>(rng.Next());
      }
    }
    if (rng.Next() % 4 == 0) frame.cursorVisible = !frame.cursorVisible;
    if (rng.Next() % 3 == 0) frame.cursorOffset = static_cast<std::uint16_t>(rng.Next() % 2000);
    out.clear();
    encoder.Encode(frame, out);
    emu.Feed(out);
    ExpectShows(emu, frame, mode, "diff " + std::to_string(step));
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Colours, FrameEncoderModes,
                         ::testing::Values(ColourMode::TrueColour, ColourMode::Palette256,
                                           ColourMode::Palette16));

// A blue screen of ─ to change a few cells in.
TextFrame LineFrame() {
  TextFrame frame;
  for (int i = 0; i < 2000; ++i) {
    frame.cells[i * 2] = 0xC4;  // ─
    frame.cells[i * 2 + 1] = 0x1E;
  }
  return frame;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string Encoded(FrameEncoder& encoder, const TextFrame& frame) {
  std::vector<std::uint8_t> out;
  encoder.Encode(frame, out);
  return std::string(out.begin(), out.end());
}

// The terminal sizes the scroll tests run at: the frame's, one row short, narrower and
// shorter, larger, and tiny.
struct TerminalSize {
  int columns, rows;
};
constexpr TerminalSize kScrollSizes[] = {{80, 25},  {80, 24}, {79, 24}, {60, 20},
                                         {100, 30}, {40, 10}, {80, 2}};

std::string SizeName(TerminalSize size) {
  return std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

// The program's own frames, each sequence replayed from a full paint.
TEST_P(FrameEncoderModes, ProgramFramesReproduceAtEverySize) {
  const ColourMode mode = GetParam();
  const program_frames::ProgramFrames& recorded = program_frames::Recorded();
  const struct {
    const char* name;
    const program_frames::FrameSequence* frames;
  } sequences[] = {{"Page Down", &recorded.pageDown},
                   {"Page Up", &recorded.pageUp},
                   {"line scroll", &recorded.lineScroll},
                   {"line scroll up", &recorded.lineScrollUp},
                   {"blink", &recorded.blink}};
  for (const bool erases : {true, false}) {
    for (TerminalSize size : kScrollSizes) {
      for (const auto& sequence : sequences) {
        SCOPED_TRACE(std::string(sequence.name) + " at " + SizeName(size) +
                     (erases ? ", erasing blanks" : ", writing blanks"));
        ASSERT_GE(sequence.frames->size(), 2u);
        Emulator emu(size.columns, size.rows);
        FrameEncoder encoder(mode);
        encoder.SetTerminalSize(size.columns, size.rows);
        encoder.SetErasesInColour(erases);
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < sequence.frames->size(); ++i) {
          out.clear();
          encoder.Encode((*sequence.frames)[i], out);
          emu.Feed(out);
          ExpectShows(emu, (*sequence.frames)[i], mode, "frame " + std::to_string(i));
          if (HasFailure()) return;
        }
      }
    }
  }
}

// A window on a long text: a status row, a frame with a scroll bar, and rows of text
// (some repeated, some blinking) in rows 2 to 23, starting at `line`.
TextFrame WindowOnText(int line, std::uint8_t status) {
  TextFrame f;
  const auto put = [&f](int column, int row, std::uint8_t ch, std::uint8_t attr) {
    f.cells[(row * 80 + column) * 2] = ch;
    f.cells[(row * 80 + column) * 2 + 1] = attr;
  };
  for (int c = 0; c < 80; ++c) put(c, 0, static_cast<std::uint8_t>('a' + (c + status) % 26), 0x70);
  for (int r = 1; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) put(c, r, r == 1 || r == 24 ? 0xCD : ' ', 0x1E);
    put(0, r, 0xBA, 0x1E);
    put(79, r, r == 1 || r == 24 ? 0xBA : 0xB0, 0x13);
  }
  put(79, 2 + line % 22, 0xDB, 0x13);  // the thumb
  for (int r = 2; r < 24; ++r) {
    const int n = line + r - 2;
    const int source = n % 7 == 3 ? 3 : n;  // every seventh line the same
    Lcg rng{static_cast<std::uint32_t>(source * 7919 + 1)};
    const int length = static_cast<int>(rng.Next() % 70);
    for (int c = 1; c <= length; ++c) {
      const std::uint32_t x = rng.Next();
      put(c, r, static_cast<std::uint8_t>(x % 3 == 0 ? 0xCD : 'A' + x % 50),
          x % 11 == 0   ? 0x4F
          : x % 13 == 0 ? 0x9E
                        : 0x1E);
    }
  }
  return f;
}

TEST_P(FrameEncoderModes, ShiftedTextReproducesAtEverySize) {
  const ColourMode mode = GetParam();
  // Where the window's text starts in each frame: lines, pages, back, jumps, no change.
  const int lines[] = {0, 1, 2, 3, 25, 47, 46, 40, 40, 61, 62, 38, 0, 5, 4, 3, 21, 22, 100};
  for (TerminalSize size : kScrollSizes) {
    SCOPED_TRACE(SizeName(size));
    Emulator emu(size.columns, size.rows);
    FrameEncoder encoder(mode);
    encoder.SetTerminalSize(size.columns, size.rows);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
      const TextFrame frame = WindowOnText(lines[i], static_cast<std::uint8_t>(i % 2));
      out.clear();
      encoder.Encode(frame, out);
      emu.Feed(out);
      ExpectShows(emu, frame, mode, "text from line " + std::to_string(lines[i]));
      if (HasFailure()) return;
    }
  }
}

TEST(FrameEncoder, AShiftedBandIsScrolledNotRewritten) {
  struct Case {
    const char* name;
    TerminalSize size;
    int to;              // the window's text moves from line 10 to this one
    const char* scroll;  // margins and index or reverse index, in the output
  };
  const Case cases[] = {
      {"one line up", {80, 25}, 11, "\x1b[3;24r\x1b[24H\n\x1b[r"},
      {"one line down", {80, 25}, 9, "\x1b[3;24r\x1b[3H\x1bM\x1b[r"},
      {"three lines up", {80, 25}, 13, "\x1b[3;24r\x1b[24H\n\n\n\x1b[r"},
      // The terminal shows rows 0 to 19 only: the band ends there.
      {"one line up, 20 rows", {80, 20}, 11, "\x1b[3;20r\x1b[20H\n\x1b[r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameEncoder encoder(ColourMode::TrueColour);
    encoder.SetTerminalSize(c.size.columns, c.size.rows);
    Encoded(encoder, WindowOnText(10, 0));
    const std::string out = Encoded(encoder, WindowOnText(c.to, 0));
    EXPECT_NE(out.find(c.scroll), std::string::npos);
    // Every text row differs from the one shown before it: without the scroll, the
    // output would be about as long as painting the frame afresh.
    FrameEncoder fresh(ColourMode::TrueColour);
    fresh.SetTerminalSize(c.size.columns, c.size.rows);
    EXPECT_LT(out.size() * 4, Encoded(fresh, WindowOnText(c.to, 0)).size());
  }
}

// Whether the output holds a CSI sequence with this final byte.
bool HasCsi(const std::string& out, char final) {
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\x1b' || out[i + 1] != '[') continue;
    std::size_t j = i + 2;
    while (j < out.size() && (out[j] < 0x40 || out[j] > 0x7E)) ++j;
    if (j < out.size() && out[j] == final) return true;
  }
  return false;
}

TEST(FrameEncoder, LongBlankRunsAreErasedWhereErasingKeepsTheColour) {
  for (const bool erases : {true, false}) {
    SCOPED_TRACE(erases ? "erases in colour" : "erases in the default colours");
    FrameEncoder encoder;
    encoder.SetErasesInColour(erases);
    Emulator emu(80, 25);
    TextFrame frame = LineFrame();
    emu.Feed(Bytes(Encoded(encoder, frame)));
    // Blanks in a new colour in the middle of a row, and blinking ones: some terminals
    // erase without the blink, so those are written.
    for (int c = 10; c < 50; ++c) frame.cells[(7 * 80 + c) * 2] = ' ';
    for (int c = 10; c < 50; ++c) frame.cells[(7 * 80 + c) * 2 + 1] = 0x4F;
    for (int c = 0; c < 30; ++c) frame.cells[(9 * 80 + c) * 2] = ' ';
    for (int c = 0; c < 30; ++c) frame.cells[(9 * 80 + c) * 2 + 1] = 0x9E;
    const std::string out = Encoded(encoder, frame);
    emu.Feed(Bytes(out));
    ExpectShows(emu, frame, ColourMode::TrueColour, "blanks");
    EXPECT_EQ(out.find("\x1b[40X") != std::string::npos, erases);
    EXPECT_EQ(out.find("\x1b[30X"), std::string::npos);
    EXPECT_EQ(HasCsi(out, 'X'), erases);
    // One blank changed among many unchanged ones is written, not erased with them.
    frame.cells[(7 * 80 + 30) * 2] = 'Q';
    emu.Feed(Bytes(Encoded(encoder, frame)));
    frame.cells[(7 * 80 + 30) * 2] = ' ';
    const std::string one = Encoded(encoder, frame);
    emu.Feed(Bytes(one));
    ExpectShows(emu, frame, ColourMode::TrueColour, "one blank");
    EXPECT_EQ(one, "\b ");
  }
}

TEST(FrameEncoder, UnchangedFrameWritesNothing) {
  FrameEncoder encoder;
  TextFrame frame = AllCodesFrame();
  std::vector<std::uint8_t> out;
  encoder.Encode(frame, out);
  ASSERT_FALSE(out.empty());
  out.clear();
  encoder.Encode(frame, out);
  EXPECT_TRUE(out.empty());
}

TEST(FrameEncoder, OneShortRunGoesWithoutSynchronizedOutputMoreRunsWithIt) {
  FrameEncoder encoder;
  TextFrame frame = LineFrame();
  Encoded(encoder, frame);
  frame.cells[(12 * 80 + 40) * 2] = 'X';
  EXPECT_EQ(Encoded(encoder, frame), "\x1b[13;41HX");
  frame.cells[(12 * 80 + 41) * 2] = 'Y';
  frame.cells[(20 * 80 + 3) * 2] = 'Z';
  EXPECT_EQ(Encoded(encoder, frame), "\x1b[?2026hY\x1b[21;4HZ\x1b[?2026l");
  // A long run might be seen half written.
  for (int c = 0; c < 80; ++c) frame.cells[(5 * 80 + c) * 2] = 'L';
  const std::string row = Encoded(encoder, frame);
  EXPECT_EQ(row.substr(0, 8), "\x1b[?2026h");
  EXPECT_EQ(row.substr(row.size() - 8), "\x1b[?2026l");
}

// The cursor's way from the cell after the last one written to the next changed cell.
TEST(FrameEncoder, ShortestCursorMoves) {
  struct Case {
    const char* name;
    int fromRow, fromColumn;  // the cell written first
    int toRow, toColumn;      // then this one, in the next frame
    const char* moves;        // what stands between the two glyphs' frames
  };
  const Case cases[] = {
      {"the same cell again: a backspace", 12, 40, 12, 40, "\b"},
      {"three back: backspaces", 12, 40, 12, 38, "\b\b\b"},
      {"ten back: CUB", 12, 40, 12, 31, "\x1b[10D"},
      {"one on: nothing, the cursor is there", 12, 40, 12, 41, ""},
      {"two on: the cell between rewritten", 12, 40, 12, 42, "\xe2\x94\x80"},
      {"far on: CUF", 12, 40, 12, 70, "\x1b[29C"},
      {"next row, same column: a line feed and a backspace", 12, 40, 13, 40, "\n\b"},
      {"two rows down, column 0: line feeds and CR", 12, 40, 14, 0, "\n\n\r"},
      {"far down: CUD", 2, 10, 20, 11, "\x1b[18B"},
      {"up: CUU", 20, 10, 2, 11, "\x1b[18A"},
      {"up and far across: CUP", 20, 70, 2, 5, "\x1b[3;6H"},
      {"row start: CR", 12, 40, 12, 0, "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameEncoder encoder;
    TextFrame frame = LineFrame();
    Encoded(encoder, frame);
    frame.cells[(c.fromRow * 80 + c.fromColumn) * 2] = 'A';
    Encoded(encoder, frame);
    frame.cells[(c.toRow * 80 + c.toColumn) * 2] = 'B';
    EXPECT_EQ(Encoded(encoder, frame), std::string(c.moves) + "B");
  }
}

// Walks the encoder's output as a terminal would: escape sequences, CR, LF, BS and UTF-8
// text. Fails on a byte that is not valid UTF-8 and on any text character that is a
// C0 control, DEL or a C1 control (which some terminals act on even inside UTF-8).
void ExpectNoControlsInText(const std::vector<std::uint8_t>& out, const std::string& when) {
  for (std::size_t i = 0; i < out.size();) {
    const std::uint8_t b = out[i];
    if (b == 0x1B) {
      ASSERT_LT(i + 1, out.size()) << when;
      if (out[i + 1] == 'M') {  // reverse index
        i += 2;
        continue;
      }
      ASSERT_EQ(out[i + 1], '[') << when << ": only CSI sequences and reverse index at " << i;
      i += 2;
      while (i < out.size() && (out[i] < 0x40 || out[i] > 0x7E)) ++i;
      ASSERT_LT(i, out.size()) << when << ": unfinished sequence";
      ++i;
      continue;
    }
    if (b == '\r' || b == '\n' || b == '\b') {
      ++i;
      continue;
    }
    const int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
    ASSERT_NE(length, 0) << when << ": not a UTF-8 lead byte " << int(b) << " at " << i;
    ASSERT_LE(i + static_cast<std::size_t>(length), out.size()) << when;
    char32_t ch = length == 1 ? b : length == 2 ? (b & 0x1F) : (b & 0x0F);
    for (int k = 1; k < length; ++k) {
      const std::uint8_t c = out[i + static_cast<std::size_t>(k)];
      ASSERT_EQ(c & 0xC0, 0x80) << when << ": bad continuation byte at " << i + k;
      ch = ch << 6 | (c & 0x3F);
    }
    EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
        << when << ": control U+" << std::hex << static_cast<std::uint32_t>(ch) << " at " << i;
    i += static_cast<std::size_t>(length);
  }
}

TEST(FrameEncoder, EveryCodeIsAGlyphNotAControl) {
  for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Palette256, ColourMode::Palette16}) {
    const std::string when = "colour mode " + std::to_string(static_cast<int>(mode));
    FrameEncoder encoder(mode);
    TextFrame frame;
    for (int i = 0; i < 2000; ++i) {
      frame.cells[i * 2] = static_cast<std::uint8_t>(i);
      frame.cells[i * 2 + 1] = 0x07;
    }
    std::vector<std::uint8_t> out;
    encoder.Encode(frame, out);
    ExpectNoControlsInText(out, when + ", full paint");
    Emulator emu(80, 25);
    emu.Feed(out);
    ExpectShows(emu, frame, mode, when);
    // Diffs, where the cursor moves and unchanged cells may be rewritten, too.
    for (int i = 0; i < 2000; i += 3) frame.cells[i * 2] = static_cast<std::uint8_t>(255 - i);
    out.clear();
    encoder.Encode(frame, out);
    ExpectNoControlsInText(out, when + ", diff");
    emu.Feed(out);
    ExpectShows(emu, frame, mode, when + ", diff");
  }
}

TEST(FrameEncoder, TerminalSizesOtherThan80x25) {
  struct Size {
    int columns, rows;
  };
  for (Size size :
       {Size{40, 10}, Size{79, 24}, Size{120, 40}, Size{80, 25}, Size{1, 1}, Size{1, 25}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Emulator emu(size.columns, size.rows);
    FrameEncoder encoder;
    encoder.SetTerminalSize(size.columns, size.rows);
    TextFrame frame = AllCodesFrame();
    frame.cursorOffset = 24 * 80 + 79;  // visible only where the terminal is big enough
    std::vector<std::uint8_t> out;
    encoder.Encode(frame, out);
    emu.Feed(out);
    ExpectShows(emu, frame, ColourMode::TrueColour, "full paint");
    // A change outside what the terminal shows writes nothing at all.
    if (size.columns < 80) {
      frame.cells[(0 * 80 + 79) * 2] ^= 1;
      out.clear();
      encoder.Encode(frame, out);
      EXPECT_TRUE(out.empty());
    }
    // A change inside it, twice: in one column the first leaves the terminal waiting to
    // wrap on the very cell the second rewrites.
    for (const char ch : {'Q', 'R'}) {
      frame.cells[0] = static_cast<std::uint8_t>(ch);
      frame.cells[1] = 0x4E;
      out.clear();
      encoder.Encode(frame, out);
      emu.Feed(out);
      ExpectShows(emu, frame, ColourMode::TrueColour, std::string("diff ") + ch);
    }
  }
}

TEST(FrameEncoder, ResizeRepaintsEverything) {
  FrameEncoder encoder;
  encoder.SetTerminalSize(80, 25);
  TextFrame frame = AllCodesFrame();
  std::vector<std::uint8_t> out;
  encoder.Encode(frame, out);
  // The terminal was resized (and cleared); a new emulator stands for its fresh state.
  Emulator emu(100, 30);
  emu.Feed({'\x1b', '[', '4', '4', 'm', 'J', 'U', 'N', 'K'});
  encoder.SetTerminalSize(100, 30);
  out.clear();
  encoder.Encode(frame, out);
  emu.Feed(out);
  ExpectShows(emu, frame, ColourMode::TrueColour, "after resize");
  // Invalidate forces the same.
  encoder.Invalidate();
  out.clear();
  encoder.Encode(frame, out);
  EXPECT_GT(out.size(), 4000u);
}

TEST(FrameEncoder, NearestPaletteColours) {
  // Spot checks of the 256-colour choice: cube levels 0/95/135/175/215/255, greys 8+10n.
  EXPECT_EQ(kCgaTo256[0], 16);    // black: cube 0,0,0
  EXPECT_EQ(kCgaTo256[4], 124);   // red AA0000: cube 175,0,0
  EXPECT_EQ(kCgaTo256[6], 130);   // brown AA5500: cube 175,95,0
  EXPECT_EQ(kCgaTo256[7], 248);   // light grey AAAAAA: grey 168
  EXPECT_EQ(kCgaTo256[8], 240);   // dark grey 555555: grey 88
  EXPECT_EQ(kCgaTo256[15], 231);  // white
}

}  // namespace
}  // namespace pc::term
