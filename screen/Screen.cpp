#include "screen/Screen.h"

#include <algorithm>
#include <cstddef>

#include "platform/Pc.h"
#include "platform/Runtime.h"

static_assert(sizeof(Cell) * kScreenWidth * kScreenHeight == pc::kVideoBytes,
              "the screen buffer is one image of colour text memory");

namespace {

constexpr std::size_t kCellCount = kScreenWidth * kScreenHeight;
constexpr std::size_t kBufferBytes = kCellCount * sizeof(Cell);
constexpr std::uint8_t kTextMode = 3;  // 80×25 colour text

// Module state. Drawing happens in the GUI pass only, so there is one user at a time;
// the start step and the shutdown hook run in the foreground while no pass can run.
Cell* screenBuffer = nullptr;
ClipState clip;  // all zero and invisible until InitScreen
ClipState* clipStack = nullptr;
std::uint16_t clipCapacity = 0;
std::uint16_t clipDepth = 0;
bool initialised = false;
std::uint8_t savedVideoMode = 0;
ShortString savedDirectory;
pc::ExitProcedure savedExitProcedure = nullptr;

// Positions are 16-bit and wrap like the PC's registers: a − b modulo 2^16, read signed.
std::int16_t Diff16(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) - static_cast<std::uint16_t>(b));
}
std::int16_t Add16(std::int16_t a, std::int32_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint32_t>(b));
}

// The area test: the difference taken as an unsigned 16-bit number, so that a negative
// difference is a large one and counts as outside.
bool Outside(std::int16_t difference, std::uint16_t clipMax) {
  return static_cast<std::uint16_t>(difference) > clipMax;
}

Cell* CellAt(std::int32_t column, std::int32_t row) {
  return screenBuffer + static_cast<std::ptrdiff_t>(row) * kScreenWidth + column;
}

// Fills `height` rows of `width` cells from screen cell (column, row). The caller has
// clipped the rectangle to the current area, which always lies on the screen.
void FillScreenRect(std::int32_t column, std::int32_t row, std::int32_t height, std::int32_t width,
                    std::uint8_t character, std::uint8_t attribute) {
  const Cell cell{character, attribute};
  for (std::int32_t r = 0; r < height; ++r) std::fill_n(CellAt(column, row + r), width, cell);
}

// One axis of the FillRect and WriteText clip: narrows (d, extent) to the area
// [0, clipMax]. False when nothing of it is left.
bool ClipSpan(std::int32_t& d, std::int32_t& extent, std::uint16_t clipMax) {
  if (d < 0) {
    if (d + extent - 1 < 0) return false;  // ends before the area starts
    extent += d;
    d = 0;
  } else if (d > clipMax) {
    return false;
  }
  if (d + extent - 1 > clipMax) extent = clipMax - d + 1;
  return true;
}

// WriteText inside the area, with interrupts already disabled.
void WriteClipped(std::int16_t x, std::int16_t y, const ShortString& text, std::uint8_t attribute) {
  const std::int16_t dy = Diff16(y, clip.originY);
  std::int32_t length = static_cast<std::int32_t>(text.Length());
  if (length == 0 || Outside(dy, clip.clipMaxY)) return;
  std::int32_t dx = Diff16(x, clip.originX);
  const std::int32_t skip = dx < 0 ? -dx : 0;  // characters left of the area
  if (!ClipSpan(dx, length, clip.clipMaxX)) return;
  Cell* out = CellAt(clip.viewX + dx, clip.viewY + dy);
  const std::uint8_t* chars = text.Data() + skip;
  for (std::int32_t i = 0; i < length; ++i) out[i] = Cell{chars[i], attribute};
}

// One axis of PushClip: narrows the area to the span starting at drawing position p.
// Returns false when the span misses the area. view/origin may already have changed
// when it does; the area is invisible then, so that is harmless until PopClip.
bool NarrowAxis(std::int16_t p, std::int32_t& extent, std::int16_t& view, std::int16_t& origin,
                std::uint16_t clipMax) {
  std::int32_t d = Diff16(p, origin);
  if (d >= 0) {
    if (d > clipMax) return false;
    view = Add16(view, d);
    origin = 0;
  } else {
    if (d + extent - 1 < 0) return false;
    extent += d;
    origin = Diff16(origin, p);  // the old left edge lies −d positions into the span
    d = 0;
  }
  const std::int32_t last = d + extent - 1;
  if (last >= 0 && last > clipMax) extent = clipMax - d + 1;
  return true;
}

void ScreenExitProcedure() {
  DoneScreen();

  // Back to the directory found at start: drive first, then the path. Failures are
  // ignored; there is nobody left to tell.
  const ShortString& dir = savedDirectory;
  if (dir.Length() >= 2 && dir[1] == ':') {
    (void)pc::DosSelectDrive(dir[0]);
    if (dir.Length() > 2) (void)pc::DosChangeDirectory(dir);
  }

  pc::SetExitProcedure(savedExitProcedure);
}

}  // namespace

// ---- set-up and shutdown

void ScreenStartStep() {
  savedDirectory = pc::DosGetCurrentDirectory();
  savedExitProcedure = pc::GetExitProcedure();
  pc::SetExitProcedure(ScreenExitProcedure);
}

void InitScreen(std::uint16_t capacity) {
  auto* stack =
      capacity == 0 ? nullptr : static_cast<ClipState*>(pc::GetMem(sizeof(ClipState) * capacity));
  auto* buffer = static_cast<Cell*>(pc::GetMem(kBufferBytes));
  if ((capacity != 0 && stack == nullptr) || buffer == nullptr) {
    // Only possible when the heap hook asks for null: stay without a screen, which
    // draws nothing, rather than write through a null buffer.
    if (stack != nullptr) pc::FreeMem(stack, sizeof(ClipState) * capacity);
    if (buffer != nullptr) pc::FreeMem(buffer, kBufferBytes);
    return;
  }
  clipStack = stack;
  screenBuffer = buffer;  // contents left as the heap gave them
  clipCapacity = capacity;

  savedVideoMode = pc::BiosGetVideoMode();
  pc::BiosSetVideoMode(kTextMode);

  clipDepth = 0;
  clip = ClipState{0, 0, 0, 0, kScreenWidth - 1, kScreenHeight - 1, true};
  initialised = true;
}

void DoneScreen() {
  if (!initialised) return;
  if (clipStack != nullptr) pc::FreeMem(clipStack, sizeof(ClipState) * clipCapacity);
  pc::FreeMem(screenBuffer, kBufferBytes);
  clipStack = nullptr;
  screenBuffer = nullptr;
  clipCapacity = 0;
  clipDepth = 0;
  // With the buffer gone, nothing may draw into it any more.
  clip = ClipState{};
  initialised = false;
  pc::BiosSetVideoMode(savedVideoMode);
}

// ---- drawing

void PutCell(std::int16_t x, std::int16_t y, std::uint8_t character, std::uint8_t attribute) {
  if (!clip.clipVisible) return;
  const std::int16_t dx = Diff16(x, clip.originX);
  const std::int16_t dy = Diff16(y, clip.originY);
  if (Outside(dx, clip.clipMaxX) || Outside(dy, clip.clipMaxY)) return;
  *CellAt(clip.viewX + dx, clip.viewY + dy) = Cell{character, attribute};
}

void FillRect(std::int16_t x, std::int16_t y, std::uint16_t height, std::uint16_t width,
              std::uint8_t character, std::uint8_t attribute) {
  if (!clip.clipVisible || width == 0 || height == 0) return;
  std::int32_t dx = Diff16(x, clip.originX);
  std::int32_t w = width;
  if (!ClipSpan(dx, w, clip.clipMaxX)) return;
  std::int32_t dy = Diff16(y, clip.originY);
  std::int32_t h = height;
  if (!ClipSpan(dy, h, clip.clipMaxY)) return;
  FillScreenRect(clip.viewX + dx, clip.viewY + dy, h, w, character, attribute);
}

void ClearClip(std::uint8_t character, std::uint8_t attribute) {
  if (!clip.clipVisible) return;
  FillScreenRect(clip.viewX, clip.viewY, std::int32_t{clip.clipMaxY} + 1,
                 std::int32_t{clip.clipMaxX} + 1, character, attribute);
}

void WriteText(std::int16_t x, std::int16_t y, const ShortString& text, std::uint8_t attribute) {
  if (!clip.clipVisible) return;
  // Writing a string is one of the few things that must not be interrupted at all.
  pc::DisableInterrupts();
  WriteClipped(x, y, text, attribute);
  pc::EnableInterrupts();
}

namespace {
// The cell of a drawing position, unclipped. Null only for a position off the screen
// altogether, which a caller keeping to the area never passes.
const Cell* UnclippedCell(std::int16_t x, std::int16_t y) {
  if (screenBuffer == nullptr) return nullptr;
  const std::int32_t column = clip.viewX + std::int32_t{Diff16(x, clip.originX)};
  const std::int32_t row = clip.viewY + std::int32_t{Diff16(y, clip.originY)};
  const std::int32_t index = row * kScreenWidth + column;
  if (index < 0 || index >= static_cast<std::int32_t>(kCellCount)) return nullptr;
  return screenBuffer + index;
}
}  // namespace

std::uint8_t GetCellChar(std::int16_t x, std::int16_t y) {
  const Cell* cell = UnclippedCell(x, y);
  return cell != nullptr ? cell->character : 0;
}

std::uint8_t GetCellAttr(std::int16_t x, std::int16_t y) {
  const Cell* cell = UnclippedCell(x, y);
  return cell != nullptr ? cell->attribute : 0;
}

void ClearScreen(std::uint8_t character, std::uint8_t attribute) {
  if (screenBuffer == nullptr) return;
  std::fill_n(screenBuffer, kCellCount, Cell{character, attribute});
}

void FlushScreen() {
  // One block copy, so the monitor never shows a half-drawn pass.
  pc::DisableInterrupts();
  if (screenBuffer != nullptr) pc::WriteVideoMemory(0, screenBuffer, kBufferBytes);
  pc::EnableInterrupts();
}

// ---- drawing area

void PushClip(std::int16_t x, std::int16_t y, std::uint16_t height, std::uint16_t width) {
  if (clipDepth >= clipCapacity) return;  // full: silently ignored
  clipStack[clipDepth++] = clip;
  if (!clip.clipVisible) return;
  if (width == 0 || height == 0) {
    clip.clipVisible = false;
    return;
  }
  std::int32_t w = width;
  std::int32_t h = height;
  if (!NarrowAxis(x, w, clip.viewX, clip.originX, clip.clipMaxX) ||
      !NarrowAxis(y, h, clip.viewY, clip.originY, clip.clipMaxY)) {
    clip.clipVisible = false;
    return;
  }
  clip.clipMaxX = static_cast<std::uint16_t>(w - 1);
  clip.clipMaxY = static_cast<std::uint16_t>(h - 1);
}

void PopClip() {
  if (clipDepth == 0) return;
  clip = clipStack[--clipDepth];
}

std::int16_t GetViewX() {
  return clip.viewX;
}
std::int16_t GetViewY() {
  return clip.viewY;
}
std::int16_t GetOriginX() {
  return clip.originX;
}
std::int16_t GetOriginY() {
  return clip.originY;
}
std::uint16_t GetClipMaxX() {
  return clip.clipMaxX;
}
std::uint16_t GetClipMaxY() {
  return clip.clipMaxY;
}
bool GetClipVisible() {
  return clip.clipVisible;
}

// ---- cursor and pointer

// CRT controller registers used here (index port 3D4h, data port 3D5h):
//   0Ah  cursor start; bit value 20h switches the cursor off
//   0Eh  cursor location, high byte   } cell index row × 80 + column
//   0Fh  cursor location, low byte    }
void SetCursor(bool show, std::uint16_t column, std::uint16_t row) {
  pc::OutPort(pc::port::kCrtIndex, pc::port::kCrtCursorStart);
  std::uint8_t start = pc::InPort(pc::port::kCrtData);
  if (show) {
    start = static_cast<std::uint8_t>(start & ~pc::port::kCursorOffBit);
  } else {
    start = static_cast<std::uint8_t>(start | pc::port::kCursorOffBit);
  }
  pc::OutPort(pc::port::kCrtData, start);
  if (!show) return;  // a hidden cursor keeps its position

  const auto location = static_cast<std::uint16_t>(row * kScreenWidth + column);
  pc::OutPort(pc::port::kCrtIndex, pc::port::kCrtCursorLow);
  pc::OutPort(pc::port::kCrtData, static_cast<std::uint8_t>(location & 0xFF));
  pc::OutPort(pc::port::kCrtIndex, pc::port::kCrtCursorHigh);
  pc::OutPort(pc::port::kCrtData, static_cast<std::uint8_t>(location >> 8));
}

void PointerMark(std::int16_t x, std::int16_t y) {
  const std::uint8_t character = GetCellChar(x, y);
  const std::uint8_t attribute = GetCellAttr(x, y);
  // Low seven bits inverted (foreground 15 − f, background 7 − b), blink off.
  PutCell(x, y, character, static_cast<std::uint8_t>(~(attribute | 0x80)));
}

const Cell* ScreenBufferCells() {
  return screenBuffer;
}
