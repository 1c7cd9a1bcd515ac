#include "hosts/terminal/FrameEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/Cp437.h"

namespace pc::term {
namespace {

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
  return kLevels[i / 36] << 16 | kLevels[(i / 6) % 6] << 8 | kLevels[i % 6];
}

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

int DigitCount(unsigned value) {
  return value >= 100 ? 3 : value >= 10 ? 2 : 1;
}

constexpr std::uint8_t kBlink = 0x80;

// The length of CSI n <final>, n left out when it is 1.
int CsiLength(unsigned n) {
  return n == 1 ? 3 : 3 + DigitCount(n);
}

void AppendCsi(unsigned n, char final, std::vector<std::uint8_t>& out) {
  Append(out, "\x1b[");
  if (n != 1) AppendNumber(out, n);
  out.push_back(static_cast<std::uint8_t>(final));
}

int CupLength(int row, int column) {
  if (row == 0 && column == 0) return 3;
  int length = 3 + DigitCount(static_cast<unsigned>(row + 1));
  if (column != 0) length += 1 + DigitCount(static_cast<unsigned>(column + 1));
  return length;
}

std::uint64_t RowHash(const std::uint8_t* row, int columns) {
  std::uint64_t h = 0xCBF29CE484222325u;
  const int bytes = columns * 2;
  int i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, row + i, sizeof word);
    h = (h ^ word) * 0x100000001B3u;
    h ^= h >> 29;
  }
  for (; i < bytes; ++i) h = (h ^ row[i]) * 0x100000001B3u;
  return h;
}

}  // namespace

const std::uint8_t kCgaTo256[16] = {
    kNearest256[0],  kNearest256[1],  kNearest256[2],  kNearest256[3],
    kNearest256[4],  kNearest256[5],  kNearest256[6],  kNearest256[7],
    kNearest256[8],  kNearest256[9],  kNearest256[10], kNearest256[11],
    kNearest256[12], kNearest256[13], kNearest256[14], kNearest256[15],
};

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
      const unsigned base = background ? (ansi < 8 ? 40 : 100) : (ansi < 8 ? 30 : 90);
      AppendNumber(out, base + (ansi & 7));
      break;
    }
  }
}

void FrameEncoder::SetPen(std::uint8_t attribute, std::vector<std::uint8_t>& out) {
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

int FrameEncoder::RewriteLength(int row, int from, int to, const TextFrame& frame) const {
  // Rewriting unchanged cells is as good as a move when they need no colour change.
  int length = 0;
  for (int c = from; c < to; ++c) {
    const int i = (row * TextFrame::kColumns + c) * 2;
    if (frame.cells[i + 1] != pen_) return kNoWay;
    length += kGlyphs[frame.cells[i]].length;
    if (length > kLongestMove) return kNoWay;
  }
  return length;
}

void FrameEncoder::MoveTo(int row, int column, const TextFrame& frame,
                          std::vector<std::uint8_t>& out) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  // The absolute move, against a relative one: a vertical part (line feeds or CUD down,
  // CUU up) and a horizontal one from where the cursor stands or from a carriage return
  // (rewriting the cells in between, CUF forward; backspaces or CUB back).
  const int absolute = CupLength(row, column);
  int best = absolute;
  enum class Vertical { None, LineFeeds, Down, Up } vertical = Vertical::None;
  enum class Horizontal { None, Rewrite, Forward, Backspaces, Back } horizontal = Horizontal::None;
  bool carriageReturn = false;
  bool relative = false;
  // Only from a known column: while the terminal waits to wrap (column -1) terminals
  // differ in what a carriage return, a line feed or a backspace does.
  if (cursorRow_ >= 0 && cursorColumn_ >= 0) {
    const int dr = row - cursorRow_;
    int verticalLength = 0;
    if (dr > 0) {
      vertical = dr <= CsiLength(static_cast<unsigned>(dr)) ? Vertical::LineFeeds : Vertical::Down;
      verticalLength = std::min(dr, CsiLength(static_cast<unsigned>(dr)));
    } else if (dr < 0) {
      vertical = Vertical::Up;
      verticalLength = CsiLength(static_cast<unsigned>(-dr));
    }
    // From a column on the target row: the cheapest way to `column`.
    const auto fromColumn = [&](int from, Horizontal& how) {
      how = Horizontal::None;
      if (from == column) return 0;
      if (from < column) {
        const int rewrite = RewriteLength(row, from, column, frame);
        const int forward = CsiLength(static_cast<unsigned>(column - from));
        how = rewrite <= forward ? Horizontal::Rewrite : Horizontal::Forward;
        return std::min(rewrite, forward);
      }
      const int back = CsiLength(static_cast<unsigned>(from - column));
      how = from - column <= back ? Horizontal::Backspaces : Horizontal::Back;
      return std::min(from - column, back);
    };
    Horizontal how = Horizontal::None;
    if (const int length = verticalLength + fromColumn(cursorColumn_, how); length < best) {
      best = length;
      horizontal = how;
      relative = true;
    }
    const int length = verticalLength + 1 + fromColumn(0, how);
    if (length < best) {
      best = length;
      horizontal = how;
      carriageReturn = true;
      relative = true;
    }
  }
  if (!relative) {
    AppendCup(row, column, out);
  } else {
    const int dr = row - cursorRow_;
    switch (vertical) {
      case Vertical::None:
        break;
      case Vertical::LineFeeds:
        out.insert(out.end(), static_cast<std::size_t>(dr), '\n');
        break;
      case Vertical::Down:
        AppendCsi(static_cast<unsigned>(dr), 'B', out);
        break;
      case Vertical::Up:
        AppendCsi(static_cast<unsigned>(-dr), 'A', out);
        break;
    }
    const int from = carriageReturn ? 0 : cursorColumn_;
    if (carriageReturn) out.push_back('\r');
    switch (horizontal) {
      case Horizontal::None:
        break;
      case Horizontal::Rewrite:
        for (int c = from; c < column; ++c) {
          const Glyph& g = kGlyphs[frame.cells[(row * TextFrame::kColumns + c) * 2]];
          out.insert(out.end(), g.bytes, g.bytes + g.length);
        }
        break;
      case Horizontal::Forward:
        AppendCsi(static_cast<unsigned>(column - from), 'C', out);
        break;
      case Horizontal::Backspaces:
        out.insert(out.end(), static_cast<std::size_t>(from - column), '\b');
        break;
      case Horizontal::Back:
        AppendCsi(static_cast<unsigned>(from - column), 'D', out);
        break;
    }
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void FrameEncoder::AppendCup(int row, int column, std::vector<std::uint8_t>& out) {
  Append(out, "\x1b[");
  if (row != 0 || column != 0) AppendNumber(out, static_cast<unsigned>(row + 1));
  if (column != 0) {
    out.push_back(';');
    AppendNumber(out, static_cast<unsigned>(column + 1));
  }
  out.push_back('H');
  cursorRow_ = row;
  cursorColumn_ = column;
}

int FrameEncoder::BlankRun(const std::uint8_t* row, const std::uint8_t* shown, int column,
                           int columns, int& needed) const {
  // Erased cells are blanks in the pen's colours, without blink.
  needed = 0;
  const auto blank = [row](int c) { return row[c * 2] == ' ' || row[c * 2] == 0; };
  const std::uint8_t attribute = row[column * 2 + 1];
  if (!erasesInColour_ || (attribute & kBlink) != 0 || !blank(column)) return 0;
  int n = 0;
  for (; column + n < columns && blank(column + n) && row[(column + n) * 2 + 1] == attribute; ++n) {
    const int i = (column + n) * 2;
    needed += shown == nullptr || row[i] != shown[i] || row[i + 1] != shown[i + 1];
  }
  return n;
}

int FrameEncoder::RowCost(const std::uint8_t* wanted, const std::uint8_t* shown,
                          int columns) const {
  // Roughly what the loop in Encode writes for the row: the glyphs of the changed cells,
  // a move before each run of them, a colour change where the attribute changes.
  constexpr int kColourCost[] = {14, 7, 3};  // one of the two colours, per mode
  const int colour = kColourCost[static_cast<int>(mode_)];
  int cost = 0;
  int last = -2;
  int attribute = -1;
  int noEraseUntil = 0;
  for (int c = 0; c < columns; ++c) {
    const int i = c * 2;
    if (shown != nullptr) {
      // Four cells at a time while they are the same.
      std::uint64_t a;
      std::uint64_t b;
      if ((c & 3) == 0 && c + 4 <= columns) {
        std::memcpy(&a, wanted + i, sizeof a);
        std::memcpy(&b, shown + i, sizeof b);
        if (a == b) {
          c += 3;
          continue;
        }
      }
      if (wanted[i] == shown[i] && wanted[i + 1] == shown[i + 1]) continue;
    }
    if (last != c - 1) cost += 4;
    if (wanted[i + 1] != attribute) {
      cost += 3;
      if (attribute < 0 || ((wanted[i + 1] ^ attribute) & 0x0F) != 0) cost += colour;
      if (attribute < 0 || ((wanted[i + 1] ^ attribute) & 0x70) != 0) cost += colour;
      attribute = wanted[i + 1];
    }
    if (c >= noEraseUntil && (wanted[i] == ' ' || wanted[i] == 0)) {
      int needed = 0;
      const int blanks = BlankRun(wanted, shown, c, columns, needed);
      noEraseUntil = c + blanks;  // no later start in the run erases more
      if (needed >= kShortestErase) {
        cost += 10;  // the erase and the move past it
        c += blanks - 1;
        last = c;
        continue;
      }
    }
    cost += kGlyphs[wanted[i]].length;
    last = c;
  }
  return cost;
}

bool FrameEncoder::Scroll(const TextFrame& frame, std::vector<std::uint8_t>& out) {
  // Looks for a band of rows whose picture the frame shows shifted up or down, where
  // scrolling the band in the terminal and then writing what still differs is cheaper
  // than writing it all. Candidate shifts come from rows that reappear elsewhere whole.
  const int rows = std::min(rows_, TextFrame::kRows);
  const int columns = std::min(columns_, TextFrame::kColumns);
  if (rows < 2) return false;
  constexpr int kRowBytes = TextFrame::kColumns * 2;
  std::uint64_t wantedHash[TextFrame::kRows];
  std::uint64_t shownHash[TextFrame::kRows];
  int changedRows = 0;
  for (int r = 0; r < rows && changedRows < 2; ++r) {
    changedRows += std::memcmp(frame.cells + r * kRowBytes, shown_.cells + r * kRowBytes,
                               static_cast<std::size_t>(columns) * 2) != 0;
  }
  if (changedRows < 2) return false;
  for (int r = 0; r < rows; ++r) {
    wantedHash[r] = RowHash(frame.cells + r * kRowBytes, columns);
    shownHash[r] = RowHash(shown_.cells + r * kRowBytes, columns);
  }
  int votes[2 * TextFrame::kRows] = {};
  bool anyVote = false;
  for (int r = 0; r < rows; ++r) {
    if (wantedHash[r] == shownHash[r]) continue;
    for (int s = 0; s < rows; ++s) {
      if (s != r && shownHash[s] == wantedHash[r]) {
        ++votes[s - r + TextFrame::kRows];
        anyVote = true;
      }
    }
  }
  if (!anyVote) return false;

  // The row costs as things stand, and of painting each row whole.
  int stay[TextFrame::kRows + 1] = {};
  int whole[TextFrame::kRows + 1] = {};
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* wanted = frame.cells + r * kRowBytes;
    stay[r + 1] = stay[r] + (wantedHash[r] == shownHash[r] &&
                                     std::memcmp(wanted, shown_.cells + r * kRowBytes,
                                                 static_cast<std::size_t>(columns) * 2) == 0
                                 ? 0
                                 : RowCost(wanted, shown_.cells + r * kRowBytes, columns));
    whole[r + 1] = whole[r] + RowCost(wanted, nullptr, columns);
  }

  int bestSaving = kLeastSaving;
  int bestTop = 0;
  int bestBottom = 0;
  int bestShift = 0;
  constexpr int kCandidates = 2;
  for (int candidate = 0; candidate < kCandidates; ++candidate) {
    int shift = 0;
    int most = 0;
    for (int k = 1 - rows; k < rows; ++k) {
      if (votes[k + TextFrame::kRows] > most) {
        most = votes[k + TextFrame::kRows];
        shift = k;
      }
    }
    if (most == 0) break;
    votes[shift + TextFrame::kRows] = 0;
    // moved[r]: row r's cost once the terminal shows old row r + shift there.
    int moved[TextFrame::kRows + 1] = {};
    for (int r = 0; r < rows; ++r) {
      const int s = r + shift;
      int cost = 0;
      if (s >= 0 && s < rows) {
        const std::uint8_t* wanted = frame.cells + r * kRowBytes;
        const std::uint8_t* shown = shown_.cells + s * kRowBytes;
        cost = wantedHash[r] == shownHash[s] &&
                       std::memcmp(wanted, shown, static_cast<std::size_t>(columns) * 2) == 0
                   ? 0
                   : RowCost(wanted, shown, columns);
      }
      moved[r + 1] = moved[r] + cost;
    }
    const int lines = shift > 0 ? shift : -shift;
    for (int top = 0; top + lines < rows; ++top) {
      for (int bottom = top + lines; bottom < rows; ++bottom) {
        // Up: rows top..bottom-lines show moved rows, the last `lines` are new.
        // Down: the first `lines` are new, the rest show moved rows.
        const int keptFrom = shift > 0 ? top : top + lines;
        const int keptTo = shift > 0 ? bottom - lines + 1 : bottom + 1;
        const int freshFrom = shift > 0 ? bottom - lines + 1 : top;
        const int freshTo = shift > 0 ? bottom + 1 : top + lines;
        const int saving = stay[bottom + 1] - stay[top] - (moved[keptTo] - moved[keptFrom]) -
                           (whole[freshTo] - whole[freshFrom]) - ScrollCost(top, bottom, shift);
        if (saving > bestSaving) {
          bestSaving = saving;
          bestTop = top;
          bestBottom = bottom;
          bestShift = shift;
        }
      }
    }
  }
  if (bestShift == 0) return false;

  // Exposed lines take the current background colour; outside the frame that must be
  // the terminal's own.
  if (columns_ > TextFrame::kColumns && pen_ != -1) {
    Append(out, "\x1b[m");
    pen_ = -1;
  }
  const bool margins = bestTop != 0 || bestBottom != rows_ - 1;
  if (margins) {
    Append(out, "\x1b[");
    AppendNumber(out, static_cast<unsigned>(bestTop + 1));
    out.push_back(';');
    AppendNumber(out, static_cast<unsigned>(bestBottom + 1));
    out.push_back('r');
    cursorRow_ = 0;  // setting the margins homes the cursor
    cursorColumn_ = 0;
  }
  // Index at the bottom margin scrolls the band up, reverse index at the top one down.
  const int lines = bestShift > 0 ? bestShift : -bestShift;
  const int edge = bestShift > 0 ? bestBottom : bestTop;
  if (cursorRow_ != edge || cursorColumn_ != 0) AppendCup(edge, 0, out);
  for (int k = 0; k < lines; ++k) Append(out, bestShift > 0 ? "\n" : "\x1bM");
  if (margins) {
    Append(out, "\x1b[r");
    cursorRow_ = 0;
    cursorColumn_ = 0;
  }

  std::uint8_t* band = shown_.cells + bestTop * kRowBytes;
  const auto keptBytes = static_cast<std::size_t>((bestBottom - bestTop + 1 - lines) * kRowBytes);
  const int fresh = bestShift > 0 ? bestBottom - lines + 1 : bestTop;
  if (bestShift > 0) {
    std::memmove(band, band + lines * kRowBytes, keptBytes);
  } else {
    std::memmove(band + lines * kRowBytes, band, keptBytes);
  }
  for (int r = fresh; r < fresh + lines; ++r) freshRows_ |= 1u << r;
  return true;
}

int FrameEncoder::ScrollCost(int top, int bottom, int shift) const {
  const int lines = shift > 0 ? shift : -shift;
  int cost = shift > 0 ? lines : 2 * lines;
  const bool margins = top != 0 || bottom != rows_ - 1;
  if (margins) {
    cost += 7 + DigitCount(static_cast<unsigned>(top + 1)) +
            DigitCount(static_cast<unsigned>(bottom + 1));
  }
  const int edge = shift > 0 ? bottom : top;
  if (!margins || edge != 0) cost += CupLength(edge, 0);
  if (columns_ > TextFrame::kColumns) cost += 3;
  return cost;
}

void FrameEncoder::Encode(const TextFrame& frame, std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  const bool full = !known_;
  freshRows_ = 0;
  if (full) {
    // Clear with the terminal's default colours, so a terminal larger than the frame
    // shows nothing but the frame.
    Append(out, "\x1b[0m\x1b[2J");
    pen_ = -1;
    cursorRow_ = -1;
    cursorColumn_ = -1;
  }
  const bool scrolled = !full && Scroll(frame, out);
  const int rows = std::min(rows_, TextFrame::kRows);
  const int columns = std::min(columns_, TextFrame::kColumns);
  int runs = 0;
  int cellsWritten = 0;
  int lastRow = -1;
  int lastColumn = -1;
  for (int r = 0; r < rows; ++r) {
    const bool fresh = full || (freshRows_ >> r & 1u) != 0;
    int noEraseUntil = 0;
    const std::size_t rowStart = static_cast<std::size_t>(r) * TextFrame::kColumns * 2;
    if (!fresh && std::memcmp(frame.cells + rowStart, shown_.cells + rowStart,
                              static_cast<std::size_t>(columns) * 2) == 0) {
      continue;
    }
    for (int c = 0; c < columns; ++c) {
      const int i = (r * TextFrame::kColumns + c) * 2;
      if (!fresh && frame.cells[i] == shown_.cells[i] &&
          frame.cells[i + 1] == shown_.cells[i + 1]) {
        continue;
      }
      if (r != lastRow || c != lastColumn + 1) ++runs;
      ++cellsWritten;
      lastRow = r;
      lastColumn = c;
      MoveTo(r, c, frame, out);
      SetPen(frame.cells[i + 1], out);
      // Where many blanks need writing, the run they lie in is erased (the unchanged
      // ones with it, which costs nothing); the cursor stays where it is.
      if (c >= noEraseUntil) {
        int needed = 0;
        const int blanks = BlankRun(frame.cells + rowStart,
                                    fresh ? nullptr : shown_.cells + rowStart, c, columns, needed);
        noEraseUntil = c + blanks;  // no later start in the run erases more
        if (needed >= kShortestErase) {
          AppendCsi(static_cast<unsigned>(blanks), 'X', out);
          cellsWritten += needed - 1;
          c += blanks - 1;
          lastColumn = c;
          continue;
        }
      }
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
    MoveTo(cursorRow, cursorColumn, frame, out);
    if (full || !cursorShown_) Append(out, "\x1b[?25h");
  } else if (full || cursorShown_) {
    Append(out, "\x1b[?25l");
  }
  cursorShown_ = wantCursor;

  // A terminal may show a frame it has only partly read; synchronized output makes it
  // wait for the whole. One short run of cells cannot tear, so it goes without.
  if (out.size() != start && (scrolled || runs > 1 || cellsWritten > kShortRun)) {
    static constexpr char kBegin[] = "\x1b[?2026h";
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), kBegin, kBegin + 8);
    Append(out, "\x1b[?2026l");
  }
  std::memcpy(shown_.cells, frame.cells, sizeof shown_.cells);
  shown_.cursorVisible = frame.cursorVisible;
  shown_.cursorOffset = frame.cursorOffset;
  known_ = true;
}

}  // namespace pc::term
