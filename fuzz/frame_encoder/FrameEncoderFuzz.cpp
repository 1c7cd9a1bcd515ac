// The frame encoder on any video memory, after any frame before it, in every colour
// mode and at any terminal size, replayed into libvterm.
//
// Input: the colour mode (modulo 3; the next bit: whether runs of blanks are erased),
// the terminal's columns and rows, a four-byte seed that fills
// the first frame, then operations until the end (operation byte modulo 6):
//   0 encode now;  1 a run of cells: start (2 bytes), count, then character and
//   attribute for each;  2 the cursor: visible (bit 0), offset (2 bytes, any value);
//   3 a new terminal size: columns, rows;  4 forget what the terminal shows;
//   5 refill every cell from a new four-byte seed.
// The frame is encoded once more at the end.
//
// Checked for every encoding: the bytes are valid UTF-8; the only control bytes are
// CR, LF and BS (cursor moves), ESC M (reverse index), and ESC starting one of the CSI
// sequences the encoder writes (SGR, cursor position, the four relative moves, erase
// display 2, erase characters, scrolling margins, the synchronized-output and cursor
// modes);
// and the terminal then shows the frame: glyph, colours and blink of every cell it
// has room for, nothing beyond, and the cursor where and as the frame says.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "hosts/terminal/FrameEncoder.h"
#include "platform/Cp437.h"
#include "tests/support/VtermEmulator.h"

namespace {

using fuzz::Fail;
using fuzz::Require;
using pc::term::ColourMode;
using pc::term::FrameEncoder;
using pc::term::TextFrame;

constexpr int kCells = TextFrame::kColumns * TextFrame::kRows;

using Terminal = vterm_replay::Emulator;

// ---- the bytes

std::uint32_t Number(const std::vector<std::uint8_t>& bytes, std::size_t& i) {
  std::uint32_t value = 0;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
    value = value * 10 + (bytes[i++] - '0');
    Require(value < 100000, "a sequence's number is short");
  }
  return value;
}

// ESC at bytes[i]: one of the sequences the encoder writes; i moves past it.
void CheckSequence(const std::vector<std::uint8_t>& bytes, std::size_t& i) {
  if (i + 1 < bytes.size() && bytes[i + 1] == 'M') {  // reverse index, to scroll down
    i += 2;
    return;
  }
  Require(i + 1 < bytes.size() && bytes[i + 1] == '[', "ESC only starts a CSI sequence");
  i += 2;
  const bool private_ = i < bytes.size() && bytes[i] == '?';
  if (private_) ++i;
  std::uint32_t params[16];
  int count = 0;
  for (;;) {
    Require(count < 16, "a sequence has few parameters");
    params[count++] = Number(bytes, i);
    if (i < bytes.size() && bytes[i] == ';') {
      ++i;
      continue;
    }
    break;
  }
  Require(i < bytes.size(), "a sequence is finished");
  const std::uint8_t final = bytes[i++];
  if (private_) {
    Require((final == 'h' || final == 'l') && count == 1 && (params[0] == 2026 || params[0] == 25),
            "private modes are synchronized output and the cursor");
    return;
  }
  switch (final) {
    case 'm':
    case 'H':
      return;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      Require(count == 1, "a relative cursor move has one parameter");
      return;
    case 'X':
      Require(count == 1 && params[0] > 0, "erase characters has one count");
      return;
    case 'r':
      Require(count == 1 || count == 2, "the scrolling margins are reset or set");
      return;
    case 'J':
      Require(count == 1 && params[0] == 2, "only the whole display is erased");
      return;
    default:
      Fail("a sequence the encoder does not write");
  }
}

void CheckBytes(const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = bytes[i];
    if (b == 0x1B) {
      CheckSequence(bytes, i);
      continue;
    }
    if (b == '\r' || b == '\n' || b == '\b') {
      ++i;
      continue;
    }
    Require(b >= 0x20 && b != 0x7F, "no control byte outside the sequences");
    if (b < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    std::uint32_t cp = 0;
    std::uint32_t least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1F;
      least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0F;
      least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07;
      least = 0x10000;
    } else {
      Fail("a byte that starts no UTF-8 character");
    }
    for (int k = 1; k <= extra; ++k) {
      Require(i + k < bytes.size() && (bytes[i + k] & 0xC0) == 0x80, "UTF-8 is complete");
      cp = cp << 6 | (bytes[i + k] & 0x3F);
    }
    Require(cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF), "UTF-8 is valid");
    Require(cp >= 0xA0, "no C1 control");
    i += static_cast<std::size_t>(extra) + 1;
  }
}

// ---- the screen

char32_t Glyph(std::uint8_t code) {
  return code == 0 || code == 0xFF ? U' ' : cp437::kToUnicode[code];
}

bool ColoursMatch(const Terminal& t, const VTermScreenCell& cell, ColourMode mode, std::uint8_t fg,
                  std::uint8_t bg) {
  switch (mode) {
    case ColourMode::TrueColour:
      return VTERM_COLOR_IS_RGB(&cell.fg) && VTERM_COLOR_IS_RGB(&cell.bg) &&
             t.Rgb(cell.fg) == pc::term::kCgaPalette[fg] &&
             t.Rgb(cell.bg) == pc::term::kCgaPalette[bg];
    case ColourMode::Palette256:
      return VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg) &&
             cell.fg.indexed.idx == pc::term::kCgaTo256[fg] &&
             cell.bg.indexed.idx == pc::term::kCgaTo256[bg];
    case ColourMode::Palette16:
      return VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg) &&
             cell.fg.indexed.idx == pc::term::kCgaToAnsi[fg] &&
             cell.bg.indexed.idx == pc::term::kCgaToAnsi[bg];
  }
  return false;
}

// The encoder's bytes, readably, for a failure's report.
void PrintBytes(const std::vector<std::uint8_t>& bytes) {
  std::fprintf(stderr, "%zu bytes:", bytes.size());
  for (std::size_t i = 0; i < bytes.size() && i < 400; ++i) {
    const std::uint8_t b = bytes[i];
    if (b == 0x1B) {
      std::fprintf(stderr, " ESC");
    } else if (b >= 0x20 && b < 0x7F) {
      std::fprintf(stderr, "%c", b);
    } else {
      std::fprintf(stderr, " %02X ", b);
    }
  }
  std::fprintf(stderr, "\n");
}

void CheckScreen(const Terminal& t, const TextFrame& frame, ColourMode mode,
                 const std::vector<std::uint8_t>& bytes) {
  for (int r = 0; r < t.Rows(); ++r) {
    for (int c = 0; c < t.Columns(); ++c) {
      const VTermScreenCell cell = t.Cell(c, r);
      const char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      if (r >= TextFrame::kRows || c >= TextFrame::kColumns) {
        Require(shown == U' ', "nothing shows beyond the frame");
        continue;
      }
      const std::uint8_t ch = frame.cells[(r * TextFrame::kColumns + c) * 2];
      const std::uint8_t attr = frame.cells[(r * TextFrame::kColumns + c) * 2 + 1];
      const bool ok = shown == Glyph(ch) && cell.width == 1 &&
                      (cell.attrs.blink != 0) == ((attr & 0x80) != 0) &&
                      ColoursMatch(t, cell, mode, attr & 15, (attr >> 4) & 7);
      if (!ok) {
        std::fprintf(stderr, "column %d row %d: wanted code %d attribute %d, shows U+%X\n", c, r,
                     ch, attr, static_cast<unsigned>(shown));
        PrintBytes(bytes);
        Fail("the terminal shows the frame");
      }
    }
  }
  const int row = frame.cursorOffset / TextFrame::kColumns;
  const int column = frame.cursorOffset % TextFrame::kColumns;
  const bool wanted =
      frame.cursorVisible && frame.cursorOffset < kCells && row < t.Rows() && column < t.Columns();
  Require(t.CursorVisible() == wanted, "the cursor is shown as the frame says");
  if (wanted) {
    const VTermPos at = t.Cursor();
    Require(at.row == row && at.col == column, "the cursor stands where the frame says");
  }
}

// ---- the frames

void Fill(TextFrame& frame, std::uint32_t seed) {
  for (std::uint8_t& b : frame.cells) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  frame.cursorVisible = (seed & 1) != 0;
  frame.cursorOffset = static_cast<std::uint16_t>((seed >> 8) % kCells);
}

int Columns(std::uint8_t b) {
  return 1 + b % 120;
}
int Rows(std::uint8_t b) {
  return 1 + b % 40;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::uint8_t setup = in.Byte();
  const auto mode = static_cast<ColourMode>(setup % 3);
  int columns = Columns(in.Byte());
  int rows = Rows(in.Byte());
  FrameEncoder encoder(mode);
  // libvterm erases in the pen's background, so both ways of writing blanks must hold.
  encoder.SetErasesInColour((setup / 3 & 1) != 0);
  encoder.SetTerminalSize(columns, rows);
  Terminal terminal(columns, rows);
  static TextFrame frame;
  Fill(frame, in.U32());

  std::vector<std::uint8_t> out;
  const auto encode = [&] {
    out.clear();
    encoder.Encode(frame, out);
    CheckBytes(out);
    terminal.Feed(out);
    CheckScreen(terminal, frame, mode, out);
  };
  while (!in.Empty()) {
    switch (in.Byte() % 6) {
      case 0:
        encode();
        break;
      case 1: {
        int cell = in.U16() % kCells;
        for (int n = in.Byte(); n > 0 && !in.Empty(); --n, cell = (cell + 1) % kCells) {
          frame.cells[cell * 2] = in.Byte();
          frame.cells[cell * 2 + 1] = in.Byte();
        }
        break;
      }
      case 2:
        frame.cursorVisible = (in.Byte() & 1) != 0;
        frame.cursorOffset = in.U16();
        break;
      case 3:
        columns = Columns(in.Byte());
        rows = Rows(in.Byte());
        encoder.SetTerminalSize(columns, rows);
        terminal.Resize(columns, rows);
        break;
      case 4:
        encoder.Invalidate();
        break;
      default:
        Fill(frame, in.U32());
        break;
    }
  }
  encode();
  return 0;
}
