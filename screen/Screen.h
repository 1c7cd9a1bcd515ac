#pragma once
// The 80×25 colour text screen: an off-screen ScreenBuffer that all drawing goes into,
// clipped to the current drawing area (ClipState), copied to video memory in one block
// by FlushScreen. PushClip narrows the area to a view, PopClip restores it, so every
// view draws in its own coordinates and cannot draw outside its visible part.
//
// A drawing position (x, y) lies on screen column ViewX + (x − OriginX) and row
// ViewY + (y − OriginY); it is inside the area when 0 ≤ x − OriginX ≤ ClipMaxX and
// 0 ≤ y − OriginY ≤ ClipMaxY, tested as unsigned 16-bit comparisons of the
// differences, so a negative difference counts as outside.

#include <cstdint>

#include "platform/CountedString.h"

/// A screen cell: character (code page 437), then attribute (background in the high
/// four bits, foreground in the low four, bit 7 blink).
struct Cell {
  std::uint8_t character;
  std::uint8_t attribute;
};
static_assert(sizeof(Cell) == 2, "a cell is two bytes, as in video memory");

inline constexpr int kScreenWidth = 80;
inline constexpr int kScreenHeight = 25;

/// The current drawing area.
struct ClipState {
  std::int16_t viewX = 0, viewY = 0;      // screen cell of the area's top left
  std::int16_t originX = 0, originY = 0;  // drawing position shown at that cell
  std::uint16_t clipMaxX = 0, clipMaxY = 0;  // width − 1, height − 1 (compared unsigned)
  bool clipVisible = false;                  // false: the area is empty
};

// ---- set-up and shutdown
/// First of the program's own start steps: remembers the current directory and puts the
/// screen's shutdown hook at the head of the exit chain.
void ScreenStartStep();
/// Allocates the buffer and a clip stack of `capacity` entries, saves the video mode and
/// switches to mode 3; the area becomes the full screen.
void InitScreen(std::uint16_t capacity);
/// Releases the buffers and restores the saved mode (only from the shutdown hook).
void DoneScreen();

// ---- drawing, in drawing coordinates, clipped
void PutCell(std::int16_t x, std::int16_t y, std::uint8_t character, std::uint8_t attribute);
void FillRect(std::int16_t x, std::int16_t y, std::uint16_t height, std::uint16_t width,
              std::uint8_t character, std::uint8_t attribute);
void ClearClip(std::uint8_t character, std::uint8_t attribute);
void WriteText(std::int16_t x, std::int16_t y, const ShortString& text, std::uint8_t attribute);
/// Unclipped reads; the caller passes a position inside the current area.
std::uint8_t GetCellChar(std::int16_t x, std::int16_t y);
std::uint8_t GetCellAttr(std::int16_t x, std::int16_t y);
/// All 2000 cells, whatever the area.
void ClearScreen(std::uint8_t character, std::uint8_t attribute);
/// Copies the buffer to video memory with interrupts disabled.
void FlushScreen();

// ---- drawing area
void PushClip(std::int16_t x, std::int16_t y, std::uint16_t height, std::uint16_t width);
void PopClip();
std::int16_t GetViewX();
std::int16_t GetViewY();
std::int16_t GetOriginX();
std::int16_t GetOriginY();
std::uint16_t GetClipMaxX();
std::uint16_t GetClipMaxY();
bool GetClipVisible();

// ---- cursor and pointer
/// Shows (and moves, to screen cell column/row) or hides the hardware text cursor.
void SetCursor(bool show, std::uint16_t column, std::uint16_t row);
/// Shows the mouse pointer on drawing position (x, y): same character, attribute
/// NOT (attribute OR 80h). The position must lie inside the current area.
void PointerMark(std::int16_t x, std::int16_t y);

/// The buffer itself (null before InitScreen), for tests and benchmarks.
const Cell* ScreenBufferCells();
