#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Cp437.h"
#include "platform/terminal/FrameEncoder.h"

namespace pc::term {
namespace {

// A terminal emulator to replay the encoder's bytes into.
class Emulator {
 public:
  Emulator(int columns, int rows) : columns_(columns), rows_(rows) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE)
          static_cast<Emulator*>(user)->cursorVisible_ = val->boolean;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::vector<std::uint8_t>& bytes) {
    vterm_input_write(vt_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  std::uint32_t Rgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return static_cast<std::uint32_t>(colour.rgb.red) << 16 | colour.rgb.green << 8 |
           colour.rgb.blue;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool CursorVisible() const { return cursorVisible_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int columns_;
  int rows_;
  bool cursorVisible_ = true;
};

char32_t Glyph(std::uint8_t code) {
  return code == 0 || code == 0xFF ? U' ' : cp437::kToUnicode[code];
}

// Checks that the emulator shows `frame` wherever the two overlap, blank elsewhere.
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

TEST(FrameEncoder, OnlyTheChangedCellIsWrittenInsideSynchronizedOutput) {
  FrameEncoder encoder;
  TextFrame frame;
  for (int i = 0; i < 2000; ++i) {
    frame.cells[i * 2] = 0xC4;  // ─
    frame.cells[i * 2 + 1] = 0x1E;
  }
  std::vector<std::uint8_t> out;
  encoder.Encode(frame, out);
  frame.cells[(12 * 80 + 40) * 2] = 'X';
  out.clear();
  encoder.Encode(frame, out);
  const std::string text(out.begin(), out.end());
  EXPECT_EQ(text, "\x1b[?2026h\x1b[13;41HX\x1b[?2026l");
}

// Walks the encoder's output as a terminal would: escape sequences, CR LF, and UTF-8
// text. Fails on a byte that is not valid UTF-8 and on any text character that is a
// C0 control, DEL or a C1 control (which some terminals act on even inside UTF-8).
void ExpectNoControlsInText(const std::vector<std::uint8_t>& out, const std::string& when) {
  for (std::size_t i = 0; i < out.size();) {
    const std::uint8_t b = out[i];
    if (b == 0x1B) {
      ASSERT_LT(i + 1, out.size()) << when;
      ASSERT_EQ(out[i + 1], '[') << when << ": only CSI sequences at " << i;
      i += 2;
      while (i < out.size() && (out[i] < 0x40 || out[i] > 0x7E)) ++i;
      ASSERT_LT(i, out.size()) << when << ": unfinished sequence";
      ++i;
      continue;
    }
    if (b == '\r' || b == '\n') {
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
