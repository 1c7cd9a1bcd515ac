#pragma once
// The screen writer: turns what the terminal shows into the next frame of colour text
// memory with as few bytes as it can, in one buffer for one write.
//
// Characters are code page 437 written as UTF-8 (the control codes as their PC glyphs).
// Attributes become SGR colours from the CGA palette: 24-bit where the terminal has it,
// else the nearest of the 256-colour cube and grey ramp, else the 16 ANSI colours.
// Bit 7 is blink, with a background of three bits, as the adapter does by default.
// Only cells that changed are written, with the shortest cursor moves, long runs of
// blanks erased (ECH) where the terminal erases in colour; where the frame shows a band
// of rows shifted, the terminal scrolls the band (margins and index or reverse index, all
// VT100) when that is cheaper. The frame is bracketed by synchronized output so the
// terminal shows it whole, unless it is one short run of cells.

#include <cstdint>
#include <vector>

namespace pc::term {

enum class ColourMode : std::uint8_t { TrueColour, Palette256, Palette16 };

/// The CGA palette, as 0xRRGGBB, in attribute order (brown is 0xAA5500, not dark yellow).
inline constexpr std::uint32_t kCgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
/// The 256-colour index nearest to each CGA colour (only the cube and the grey ramp:
/// indices 0 to 15 are whatever the user's theme made of them).
extern const std::uint8_t kCgaTo256[16];
/// The ANSI colour number (0-7, +8 for the bright ones) of each CGA colour.
inline constexpr std::uint8_t kCgaToAnsi[16] = {0, 4,  2,  6,  1, 5,  3,  7,
                                                8, 12, 10, 14, 9, 13, 11, 15};

/// The frame the program wants shown: 80×25 cells of character and attribute.
struct TextFrame {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  std::uint8_t cells[kColumns * kRows * 2] = {};
  bool cursorVisible = false;
  std::uint16_t cursorOffset = 0;  // row × 80 + column
};

class FrameEncoder {
 public:
  explicit FrameEncoder(ColourMode mode = ColourMode::TrueColour) : mode_(mode) {}

  /// The terminal's size; a change means everything is painted afresh.
  void SetTerminalSize(int columns, int rows);
  /// Forget what the terminal shows: the next frame is a full paint.
  void Invalidate() { known_ = false; }
  ColourMode Mode() const { return mode_; }
  /// Whether the terminal erases in the current background colour (most do; GNU screen
  /// by default does not). Where it does, long runs of blanks are erased, not written.
  void SetErasesInColour(bool erases) { erasesInColour_ = erases; }

  /// Appends to `out` the bytes that turn the terminal's picture into `frame`, and from
  /// then on takes `frame` to be what it shows. Nothing is appended when nothing changed.
  void Encode(const TextFrame& frame, std::vector<std::uint8_t>& out);

 private:
  static constexpr int kShortRun = 8;        // cells that may go without synchronized output
  static constexpr int kNoWay = 1 << 20;     // the length of a move that cannot be made
  static constexpr int kLongestMove = 8;     // no cursor move is longer ("CSI 25;80H")
  static constexpr int kLeastSaving = 4;     // bytes a scroll must save to be worth it
  static constexpr int kShortestErase = 12;  // blanks worth an erase and a move past them

  int BlankRun(const std::uint8_t* row, const std::uint8_t* shown, int column, int columns,
               int& needed) const;
  bool Scroll(const TextFrame& frame, std::vector<std::uint8_t>& out);
  int ScrollCost(int top, int bottom, int shift) const;
  int RowCost(const std::uint8_t* wanted, const std::uint8_t* shown, int columns) const;
  int RewriteLength(int row, int from, int to, const TextFrame& frame) const;
  void MoveTo(int row, int column, const TextFrame& frame, std::vector<std::uint8_t>& out);
  void AppendCup(int row, int column, std::vector<std::uint8_t>& out);
  void SetPen(std::uint8_t attribute, std::vector<std::uint8_t>& out);
  void AppendColour(bool background, std::uint8_t cga, std::vector<std::uint8_t>& out) const;

  ColourMode mode_;
  bool erasesInColour_ = true;
  int columns_ = 80;
  int rows_ = 25;
  bool known_ = false;  // shown_ and the cursor state below are what the terminal has
  TextFrame shown_;
  // The terminal's cursor: where the next character lands (-1: not known, e.g. after
  // writing into the last column), and whether it is visible.
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  bool cursorShown_ = true;
  int pen_ = -1;                 // the attribute the SGR state stands for, -1 when not known
  std::uint32_t freshRows_ = 0;  // rows a scroll has just exposed: written whole
};

}  // namespace pc::term
