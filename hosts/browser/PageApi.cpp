// The page's side of the machine: what the page's main thread calls, as the window
// thread calls the devices on the desktop. It queues input and raises the interrupt
// line, takes display snapshots and brings the screen's pixels up to date; none of it
// runs the system's code. Exported to the page's script (machine.js).

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hosts/browser/BrowserHost.h"
#include "hosts/browser/InterruptLine.h"
#include "platform/Host.h"
#include "platform/window/MouseMapper.h"
#include "platform/window/PsfFont.h"
#include "platform/window/TextRenderer.h"

namespace pc::browser {
namespace {

using window::kScreenHeight;
using window::kScreenWidth;

constexpr int kCells = window::kColumns * window::kRows;
// The VGA's blink rates at 70 frames a second: the cursor changes every 8 frames,
// blinking characters every 16.
constexpr std::uint64_t kCursorPhaseMs = 114;
constexpr std::uint64_t kBlinkPhaseMs = 2 * kCursorPhaseMs;

struct Screen {
  window::Font font;
  bool haveFont = false;
  window::Pixels pixels{};
  DisplaySnapshot snapshot{};
  std::uint8_t shown[kCells * 2] = {};
  window::TextState shownState;
  bool drawn = false;
  int dirty[4] = {kScreenWidth, kScreenHeight, 0, 0};  // left, top, right, bottom
  std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(window::kScreenPixels * 4);
  std::uint16_t buttons = 0;
  std::string screenText;
};

Screen* s = nullptr;

void MarkCell(int cell) {
  const int top = cell / window::kColumns * window::kCellHeight;
  const int left = cell % window::kColumns * window::kCellWidth;
  s->dirty[0] = std::min(s->dirty[0], left);
  s->dirty[1] = std::min(s->dirty[1], top);
  s->dirty[2] = std::max(s->dirty[2], left + window::kCellWidth);
  s->dirty[3] = std::max(s->dirty[3], top + window::kCellHeight);
}

void Draw(int cell, const window::TextState& state) {
  if (cell < 0 || cell >= kCells) return;
  window::RenderCell(s->snapshot.cells, cell, state, s->font, s->pixels);
  MarkCell(cell);
}

bool SameCursor(const window::TextState& a, const window::TextState& b) {
  return a.cursorVisible == b.cursorVisible && a.cursorOffset == b.cursorOffset &&
         a.cursorStart == b.cursorStart && a.cursorEnd == b.cursorEnd && a.cursorOn == b.cursorOn;
}

// The dirty part of the pixels as RGBA rows, packed, for one putImageData.
int PackDirty() {
  const int w = s->dirty[2] - s->dirty[0];
  const int h = s->dirty[3] - s->dirty[1];
  if (w <= 0 || h <= 0) return 0;
  std::uint8_t* out = s->rgba.data();
  for (int y = s->dirty[1]; y < s->dirty[3]; ++y) {
    const std::uint32_t* row = s->pixels.data() + y * kScreenWidth;
    for (int x = s->dirty[0]; x < s->dirty[2]; ++x) {
      const std::uint32_t p = row[x];
      *out++ = static_cast<std::uint8_t>(p >> 16);
      *out++ = static_cast<std::uint8_t>(p >> 8);
      *out++ = static_cast<std::uint8_t>(p);
      *out++ = 0xFF;
    }
  }
  return w * h;
}

}  // namespace
}  // namespace pc::browser

using namespace pc;
using namespace pc::browser;

extern "C" {

/// A buffer of `size` bytes for the page to fill (the font file).
EMSCRIPTEN_KEEPALIVE std::uint8_t* damen_buffer(int size) {
  static std::vector<std::uint8_t> buffer;
  buffer.assign(static_cast<std::size_t>(size), 0);
  return buffer.data();
}

/// The PSF font in the buffer; 0 when it is one.
EMSCRIPTEN_KEEPALIVE int damen_font(const std::uint8_t* bytes, int size) {
  if (s == nullptr) s = new Screen;
  std::string error;
  const std::optional<window::Font> font =
      window::ParsePsf(std::vector<std::uint8_t>(bytes, bytes + size), error);
  if (!font) return 1;
  s->font = *font;
  s->haveFont = true;
  s->drawn = false;
  return 0;
}

/// Brings the pixels up to what the screen shows at `nowMs`; the number of pixels in
/// the changed part (damen_dirty, damen_rgba), 0 when nothing looks different.
EMSCRIPTEN_KEEPALIVE int damen_frame(double nowMs) {
  if (s == nullptr || !s->haveFont) return 0;
  page.wakePending.store(false);
  const auto now = static_cast<std::uint64_t>(nowMs);
  const bool memoryChanged = page.displayDirty.exchange(false);
  if (memoryChanged) TakeDisplaySnapshot(s->snapshot);
  const window::TextState state = window::StateOf(s->snapshot, (now / kBlinkPhaseMs) % 2 == 0,
                                                  (now / kCursorPhaseMs) % 2 == 0);
  s->dirty[0] = kScreenWidth;
  s->dirty[1] = kScreenHeight;
  s->dirty[2] = 0;
  s->dirty[3] = 0;
  if (!s->drawn) {
    window::RenderScreen(s->snapshot.cells, state, s->font, s->pixels);
    s->dirty[0] = 0;
    s->dirty[1] = 0;
    s->dirty[2] = kScreenWidth;
    s->dirty[3] = kScreenHeight;
    s->drawn = true;
  } else {
    const bool blinkFlipped = state.blinkOn != s->shownState.blinkOn;
    for (int i = 0; i < kCells; ++i) {
      const bool changed = std::memcmp(s->snapshot.cells + i * 2, s->shown + i * 2, 2) != 0;
      const bool blinks = blinkFlipped && (s->snapshot.cells[i * 2 + 1] & 0x80) != 0;
      if (changed || blinks) Draw(i, state);
    }
    if (!SameCursor(state, s->shownState)) {
      Draw(s->shownState.cursorOffset, state);
      Draw(state.cursorOffset, state);
    }
  }
  std::memcpy(s->shown, s->snapshot.cells, sizeof s->shown);
  s->shownState = state;
  return PackDirty();
}

/// The changed part of the last frame: left, top, right, bottom.
EMSCRIPTEN_KEEPALIVE const int* damen_dirty() {
  return s->dirty;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* damen_rgba() {
  return s->rgba.data();
}

/// Milliseconds until the screen looks different by blinking alone; -1: never.
EMSCRIPTEN_KEEPALIVE int damen_blink_timeout(double nowMs) {
  if (s == nullptr || !s->drawn || !window::NeedsBlink(s->shown, s->shownState)) return -1;
  const auto now = static_cast<std::uint64_t>(nowMs);
  const std::uint64_t period = s->shownState.cursorVisible ? kCursorPhaseMs : kBlinkPhaseMs;
  return static_cast<int>(period - now % period);
}

/// Scan-code bytes for the keyboard, then the interrupt line.
EMSCRIPTEN_KEEPALIVE void damen_scan(const std::uint8_t* bytes, int count) {
  QueueKeyboardBytes(bytes, static_cast<std::size_t>(count));
  RaiseInterruptRequest();
}

/// The mouse at pixel (x, y) of the 720×400 screen, with these buttons (1 left, 2 right).
EMSCRIPTEN_KEEPALIVE void damen_mouse(int x, int y, int buttons) {
  const window::DriverPoint p = window::ToDriver(x, y, window::Viewport{});
  QueueMouseReport(p.x, p.y, static_cast<std::uint16_t>(buttons));
  RaiseInterruptRequest();
}

EMSCRIPTEN_KEEPALIVE int damen_exit_code() {
  return page.exitCode.load();
}
EMSCRIPTEN_KEEPALIVE const char* damen_message() {
  return page.message;
}
EMSCRIPTEN_KEEPALIVE const char* damen_output() {
  return page.output;
}
EMSCRIPTEN_KEEPALIVE int damen_output_length() {
  return static_cast<int>(page.outputLength.load(std::memory_order_acquire));
}
EMSCRIPTEN_KEEPALIVE int damen_leds() {
  return page.leds.load();
}

}  // extern "C"
