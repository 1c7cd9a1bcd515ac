/*
 * Turns frames of character and attribute byte pairs into UTF-8 and escape sequences, sending only
 * the cells that differ from the frame before. Encode walks the cells that fit the terminal and,
 * for a changed one, calls MoveTo and then SetPen, which write nothing when the tracked cursor or
 * colours already match. That tracked state is true only if all output reaches the terminal in
 * order, so after a lost frame the next one must be a full repaint. The glyph and nearest-colour
 * tables are computed at compile time.
 */
#include "platform/terminal/FrameEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/Cp437.h"

namespace pc::term {
namespace {

// Three bytes are enough: the Unicode equivalents of CP437 all lie below U+10000.
struct Glyph {
  std::uint8_t bytes[3];
  std::uint8_t length;
};

constexpr std::array<Glyph, 256> MakeGlyphs() {
  std::array<Glyph, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    char utf8[3] = {};
    const int length = cp437::EncodeUtf8(static_cast<std::uint8_t>(code), utf8);
    Glyph& g = glyphs[static_cast<std::size_t>(code)];
    for (int k = 0; k < length; ++k) g.bytes[k] = static_cast<std::uint8_t>(utf8[k]);
    g.length = static_cast<std::uint8_t>(length);
  }
  return glyphs;
}

constexpr std::array<Glyph, 256> kGlyphs = MakeGlyphs();

// The colour of a 256-colour index from 16 on: a 6×6×6 cube, then 24 greys.
constexpr std::uint32_t XtermColour(int index) {
  if (index >= 232) {
    const std::uint32_t v = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return v << 16 | v << 8 | v;
  }
  constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  // Index 110 gives i = 94, so levels 2, 3 and 4: 135, 175, 215.
  return kLevels[i / 36] << 16 | kLevels[(i / 6) % 6] << 8 | kLevels[i % 6];
}

// Squared distance over the three channels; it is only compared, so no root is needed.
constexpr int Distance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

constexpr std::array<std::uint8_t, 16> MakeNearest256() {
  std::array<std::uint8_t, 16> t{};
  for (int c = 0; c < 16; ++c) {
    // Starts at 16 because users often redefine the first 16 colours. A tie keeps the lower index.
    // An entry of 0xAAAAAA would get grey 248 (0xA8A8A8, distance 12) rather than cube colour 145
    // (0xAFAFAF, distance 75).
    int best = 16;
    for (int i = 17; i < 256; ++i) {
      if (Distance(XtermColour(i), kCgaPalette[c]) < Distance(XtermColour(best), kCgaPalette[c])) {
        best = i;
      }
    }
    t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(best);
  }
  return t;
}

constexpr std::array<std::uint8_t, 16> kNearest256 = MakeNearest256();

void Append(std::vector<std::uint8_t>& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
}

void AppendNumber(std::vector<std::uint8_t>& out, unsigned value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(static_cast<std::uint8_t>(digits[--n]));
}

// Right up to 999 only; MoveTo passes it a gap within one row.
int DigitCount(unsigned value) {
  return value >= 100 ? 3 : value >= 10 ? 2 : 1;
}

constexpr std::uint8_t kBlink = 0x80;

}  // namespace

const std::uint8_t kCgaTo256[16] = {
    kNearest256[0],  kNearest256[1],  kNearest256[2],  kNearest256[3],
    kNearest256[4],  kNearest256[5],  kNearest256[6],  kNearest256[7],
    kNearest256[8],  kNearest256[9],  kNearest256[10], kNearest256[11],
    kNearest256[12], kNearest256[13], kNearest256[14], kNearest256[15],
};

// A changed size makes the next Encode repaint everything; the same size again costs nothing.
void FrameEncoder::SetTerminalSize(int columns, int rows) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  if (columns != columns_ || rows != rows_) known_ = false;
  columns_ = columns;
  rows_ = rows;
}

void FrameEncoder::AppendColour(bool background, std::uint8_t cga,
                                std::vector<std::uint8_t>& out) const {
  switch (mode_) {
    case ColourMode::TrueColour: {
      const std::uint32_t rgb = kCgaPalette[cga];
      Append(out, background ? "48;2;" : "38;2;");
      AppendNumber(out, rgb >> 16);
      out.push_back(';');
      AppendNumber(out, (rgb >> 8) & 0xFF);
      out.push_back(';');
      AppendNumber(out, rgb & 0xFF);
      break;
    }
    case ColourMode::Palette256:
      Append(out, background ? "48;5;" : "38;5;");
      AppendNumber(out, kCgaTo256[cga]);
      break;
    case ColourMode::Palette16: {
      const unsigned ansi = kCgaToAnsi[cga];
      // Bright colours have their own code range: as a foreground, ansi 4 gives 30 + 4 = 34 and
      // ansi 12 gives 90 + 4 = 94.
      const unsigned base = background ? (ansi < 8 ? 40 : 100) : (ansi < 8 ? 30 : 90);
      AppendNumber(out, base + (ansi & 7));
      break;
    }
  }
}

void FrameEncoder::SetPen(std::uint8_t attribute, std::vector<std::uint8_t>& out) {
  // Past this test the blink bit, foreground or background differs, so the sequence below always
  // has a parameter; an empty one would reset all attributes. From 0x07 to 0x87 only the blink
  // parameter 5 is sent.
  if (pen_ == attribute) return;
  const std::uint8_t fg = attribute & 0x0F;
  const std::uint8_t bg = (attribute >> 4) & 0x07;
  const bool blink = (attribute & kBlink) != 0;
  Append(out, "\x1b[");
  bool first = true;
  const auto separate = [&] {
    if (!first) out.push_back(';');
    first = false;
  };
  // With the pen unknown, a reset clears any leftover blink, and both colours follow because the
  // reset selects the terminal's defaults.
  if (pen_ < 0) {
    out.push_back('0');
    first = false;
    if (blink) Append(out, ";5");
    separate();
    AppendColour(false, fg, out);
    separate();
    AppendColour(true, bg, out);
  } else {
    const auto old = static_cast<std::uint8_t>(pen_);
    if (((old ^ attribute) & kBlink) != 0) {
      separate();
      Append(out, blink ? "5" : "25");
    }
    if ((old & 0x0F) != fg) {
      separate();
      AppendColour(false, fg, out);
    }
    if (((old >> 4) & 0x07) != bg) {
      separate();
      AppendColour(true, bg, out);
    }
  }
  out.push_back('m');
  pen_ = attribute;
}

void FrameEncoder::MoveTo(int row, int column, const TextFrame& frame,
                          std::vector<std::uint8_t>& out) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  if (cursorRow_ == row && cursorColumn_ >= 0 && column > cursorColumn_) {
    // Forward on the same row: rewriting the few unchanged cells in between is often
    // shorter than a cursor move, as long as they need no colour change.
    const int gap = column - cursorColumn_;
    const int moveLength = gap == 1 ? 3 : 3 + DigitCount(static_cast<unsigned>(gap));
    // The cells in between already show what the frame holds, since Encode skipped them as
    // unchanged. For a gap of 4 the move takes 4 bytes: four ASCII cells in the current pen are
    // rewritten, but one three-byte glyph among them brings the total to 6 and the move wins.
    int rewriteLength = 0;
    bool rewrite = true;
    for (int c = cursorColumn_; c < column && rewrite; ++c) {
      const int i = (row * TextFrame::kColumns + c) * 2;
      rewrite = frame.cells[i + 1] == pen_;
      rewriteLength += kGlyphs[frame.cells[i]].length;
      rewrite = rewrite && rewriteLength <= moveLength;
    }
    if (rewrite) {
      for (int c = cursorColumn_; c < column; ++c) {
        const Glyph& g = kGlyphs[frame.cells[(row * TextFrame::kColumns + c) * 2]];
        out.insert(out.end(), g.bytes, g.bytes + g.length);
      }
    } else {
      Append(out, "\x1b[");
      if (gap > 1) AppendNumber(out, static_cast<unsigned>(gap));
      out.push_back('C');
    }
  } else if (column == 0 && cursorRow_ == row && cursorColumn_ > 0) {
    // Not while the terminal waits to wrap (cursorColumn_ -1): in a one-column terminal
    // the carriage return then goes nowhere, and some terminals keep the wrap pending.
    out.push_back('\r');
  } else if (column == 0 && cursorRow_ >= 0 && row == cursorRow_ + 1) {
    // The target row is on the terminal, so the line feed does not scroll. The test for cursorRow_
    // >= 0 keeps an unknown row (-1) from passing as the one above row 0.
    Append(out, "\r\n");
  } else {
    Append(out, "\x1b[");
    // Positions count from 1 and omitted ones default to 1, so the top left corner needs no
    // numbers.
    if (row != 0 || column != 0) AppendNumber(out, static_cast<unsigned>(row + 1));
    if (column != 0) {
      out.push_back(';');
      AppendNumber(out, static_cast<unsigned>(column + 1));
    }
    out.push_back('H');
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void FrameEncoder::Encode(const TextFrame& frame, std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  const bool full = !known_;
  // Begins a synchronized update: terminals that support it show the frame only once it is
  // complete.
  Append(out, "\x1b[?2026h");
  const std::size_t bodyStart = out.size();
  if (full) {
    // Clear with the terminal's default colours, so a terminal larger than the frame
    // shows nothing but the frame.
    Append(out, "\x1b[0m\x1b[2J");
    pen_ = -1;
    cursorRow_ = -1;
    cursorColumn_ = -1;
  }
  const int rows = std::min(rows_, TextFrame::kRows);
  const int columns = std::min(columns_, TextFrame::kColumns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int i = (r * TextFrame::kColumns + c) * 2;
      if (!full && frame.cells[i] == shown_.cells[i] && frame.cells[i + 1] == shown_.cells[i + 1]) {
        continue;
      }
      // MoveTo must come first: it may rewrite cells in the pen still in effect, which SetPen then
      // changes.
      MoveTo(r, c, frame, out);
      SetPen(frame.cells[i + 1], out);
      const Glyph& g = kGlyphs[frame.cells[i]];
      out.insert(out.end(), g.bytes, g.bytes + g.length);
      // After the last column the terminal waits to wrap; where it stands is its own affair.
      cursorColumn_ = c + 1 < columns_ ? c + 1 : -1;
    }
  }

  const int cursorRow = frame.cursorOffset / TextFrame::kColumns;
  const int cursorColumn = frame.cursorOffset % TextFrame::kColumns;
  const bool wantCursor = frame.cursorVisible &&
                          frame.cursorOffset < TextFrame::kColumns * TextFrame::kRows &&
                          cursorRow < rows && cursorColumn < columns;
  if (wantCursor) {
    // Writing cells moved the terminal's cursor, so it is placed after them, and before it is
    // shown.
    MoveTo(cursorRow, cursorColumn, frame, out);
    if (full || !cursorShown_) Append(out, "\x1b[?25h");
  } else if (full || cursorShown_) {
    Append(out, "\x1b[?25l");
  }
  cursorShown_ = wantCursor;

  // Nothing changed, so the opening sequence is taken back and the caller finds its buffer as it
  // was. A full repaint never gets here, as it has at least the clear.
  if (out.size() == bodyStart) {
    out.resize(start);
  } else {
    Append(out, "\x1b[?2026l");
  }
  // The whole frame is recorded, even cells beyond a small terminal; they are not needed until a
  // size change, which repaints everything.
  std::memcpy(shown_.cells, frame.cells, sizeof shown_.cells);
  shown_.cursorVisible = frame.cursorVisible;
  shown_.cursorOffset = frame.cursorOffset;
  known_ = true;
}

}  // namespace pc::term
