// The page's side of the machine: what the page's main thread calls, as the window
// thread calls the devices on the desktop. It queues input and raises the interrupt
// line, takes display snapshots and brings the screen's pixels up to date; none of it
// runs the system's code. Exported to the page's script (page/machine.js).

#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "hosts/browser/BrowserHost.h"
#include "hosts/browser/InterruptLine.h"
#include "hosts/browser/PageQuery.h"
#include "hosts/browser/PageScreen.h"
#include "hosts/keys/KeyMapper.h"
#include "hosts/keys/MouseReportGate.h"
#include "hosts/vga/MouseMapper.h"
#include "hosts/vga/PsfFont.h"
#include "hosts/vga/ScreenPainter.h"
#include "hosts/vga/ScreenText.h"
#include "platform/Host.h"

namespace pc::browser {
namespace {

struct Page {
  vga::Font font;
  bool haveFont = false;
  DisplaySnapshot snapshot{};
  // The last screen that was not cleared: the program clears the screen as it ends, and
  // the page keeps showing what it showed before.
  DisplaySnapshot lastScreen{};
  bool haveLastScreen = false;
  bool ended = false;
  vga::ScreenPainter painter;
  vga::PixelRect changed;
  // The changed part of the last frame as RGBA rows, for one putImageData.
  std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(vga::kScreenPixels * 4);
  keys::KeyMapper keys;
  keys::MouseReportGate mouse;
  std::string shownScreen;
};

Page& P() {
  // About 2.5 MB: on the heap, made on the page's first call.
  static Page* page = new Page;
  return *page;
}

void Queue(const keys::ScanBytes& bytes) {
  if (bytes.count == 0) return;
  QueueKeyboardBytes(bytes.bytes, static_cast<std::size_t>(bytes.count));
  RaiseInterruptRequest();
}

// The reports the program may have now (MouseReportGate.h): a button change waits until
// the program has seen the one before it. Whether reports still wait.
int PassMouse() {
  Page& p = P();
  const bool any = p.mouse.Pass(MouseReportsSeen, [](const keys::MouseReport& r) {
    return QueueMouseReport(r.x, r.y, r.buttons);
  });
  if (any) RaiseInterruptRequest();
  return p.mouse.Holding() ? 1 : 0;
}

int Act(const keys::KeyResult& result) {
  Queue(result.bytes);
  return static_cast<int>(result.action);
}

}  // namespace
}  // namespace pc::browser

using namespace pc;
using namespace pc::browser;

extern "C" {

/// A buffer of `size` bytes for the page to fill (the font file, a command line).
EMSCRIPTEN_KEEPALIVE std::uint8_t* damen_buffer(int size) {
  static std::vector<std::uint8_t> buffer;
  buffer.assign(static_cast<std::size_t>(size), 0);
  return buffer.data();
}

/// The PSF font in these bytes; 0 when it is one.
EMSCRIPTEN_KEEPALIVE int damen_font(const std::uint8_t* bytes, int size) {
  std::string error;
  const std::optional<vga::Font> font =
      vga::ParsePsf(std::vector<std::uint8_t>(bytes, bytes + size), error);
  if (!font) return 1;
  P().font = *font;
  P().haveFont = true;
  P().painter.Invalidate();
  return 0;
}

/// Whether the command line (arguments separated by line feeds) asks for typed
/// characters instead of physical keys; read by the same parser as the processor's.
EMSCRIPTEN_KEEPALIVE int damen_character_keys(const char* lines) {
  std::vector<std::string> arguments;
  std::string all(lines);
  for (std::size_t at = 0; !all.empty() && at <= all.size();) {
    const std::size_t end = std::min(all.find('\n', at), all.size());
    arguments.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  const cli::ParseResult result = ParseQuery(arguments);
  return result.action == cli::Action::Run && result.options.keys == cli::Keys::Characters;
}

/// Brings the pixels up to what the screen shows at `nowMs`: the snapshot only when the
/// machine said the display changed, the blink phases always. Returns the number of
/// pixels in the changed part (damen_changed, damen_rgba), 0 when nothing looks different.
EMSCRIPTEN_KEEPALIVE int damen_frame(double nowMs) {
  Page& p = P();
  if (!p.haveFont) return 0;
  // Changes from here on wake the page again.
  page.wakePending.store(false);
  if (!p.ended && page.displayDirty.exchange(false)) {
    TakeDisplaySnapshot(p.snapshot);
    if (!IsBlank(p.snapshot.cells)) {
      p.lastScreen = p.snapshot;
      p.haveLastScreen = true;
    }
  }
  const auto now = static_cast<std::uint64_t>(nowMs);
  if (!p.painter.Paint(p.snapshot.cells, vga::StateAt(p.snapshot, now), p.font)) return 0;
  p.changed = p.painter.TakeChanged();
  return PackRgba(p.painter.Image(), p.changed, p.rgba.data());
}

/// The program has ended: the page shows the last screen it showed before it cleared the
/// screen, and no snapshot after it. Then as damen_frame.
EMSCRIPTEN_KEEPALIVE int damen_end_frame(double nowMs) {
  Page& p = P();
  if (!p.ended && p.haveLastScreen) p.snapshot = p.lastScreen;
  p.ended = true;
  return damen_frame(nowMs);
}

/// The changed part of the last frame: left, top, right, bottom.
EMSCRIPTEN_KEEPALIVE const vga::PixelRect* damen_changed() {
  return &P().changed;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* damen_rgba() {
  return P().rgba.data();
}

/// Milliseconds until the screen looks different by blinking alone; -1: never.
EMSCRIPTEN_KEEPALIVE int damen_blink_timeout(double nowMs) {
  return P().painter.BlinkTimeout(static_cast<std::uint64_t>(nowMs));
}

/// What the canvas shows, as the native screenshot's "Screen" text.
EMSCRIPTEN_KEEPALIVE const char* damen_shown_screen() {
  Page& p = P();
  p.shownScreen = vga::EncodeScreenText(p.painter.Shown(), p.painter.ShownState());
  return p.shownScreen.c_str();
}

/// Whether the screen shown says that the search is complete.
EMSCRIPTEN_KEEPALIVE int damen_finished() {
  return P().painter.Drawn() && ShowsCompletion(P().painter.Shown());
}

/// Physical keys by USB usage number. Returns the host's action (keys::HostAction).
EMSCRIPTEN_KEEPALIVE int damen_key(int usage, int pressed, int repeat) {
  return Act(P().keys.Physical(static_cast<keys::Usage>(usage), pressed != 0, repeat != 0));
}
/// Characters mode: a key that types no character.
EMSCRIPTEN_KEEPALIVE int damen_character_mode_key(int usage, int pressed, int repeat) {
  return Act(
      P().keys.CharactersModeKey(static_cast<keys::Usage>(usage), pressed != 0, repeat != 0));
}
/// Characters mode: a typed character.
EMSCRIPTEN_KEEPALIVE void damen_text(std::uint32_t codePoint) {
  Queue(P().keys.Character(static_cast<char32_t>(codePoint)));
}
/// The page lost the keyboard: every key still held comes up.
EMSCRIPTEN_KEEPALIVE void damen_release_all() {
  Queue(P().keys.ReleaseAll());
}

/// The mouse over pixel (x, y) of the 720×400 screen, with these buttons (1 left,
/// 2 right, 4 middle). 1 when reports wait for the program: damen_mouse_pass soon.
EMSCRIPTEN_KEEPALIVE int damen_mouse(int x, int y, int buttons) {
  const vga::DriverPoint at = vga::ToDriver(x, y, vga::Viewport{});
  P().mouse.Offer({at.x, at.y, static_cast<std::uint16_t>(buttons)});
  return PassMouse();
}
/// Passes on the reports the program may have by now; as damen_mouse.
EMSCRIPTEN_KEEPALIVE int damen_mouse_pass() {
  return PassMouse();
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
