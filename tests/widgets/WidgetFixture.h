#pragma once
// A headless machine with the screen, the mouse and the GUI pass running, a backdrop
// view at the root, and helpers to drive passes and read the screen back as text.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "hosts/headless/HeadlessHost.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "platform/Cp437.h"
#include "platform/Runtime.h"
#include "screen/Screen.h"
#include "views/Gui.h"
#include "views/View.h"
#include "views/gui_lock/GuiLock.h"
#include "widgets/Style.h"

namespace widgets_test {

/// A full-screen root that clears the screen to grey blanks, so golden screens do not
/// depend on what the buffer held before.
class Backdrop : public View {
 public:
  static Backdrop* Make() {
    auto* view = ::new (pc::GetMem(sizeof(Backdrop))) Backdrop();
    view->InitView(nullptr, 0, 0, 25, 80);
    return view;
  }
  void Draw() override { ClearClip(' ', 0x07); }

 protected:
  ~Backdrop() = default;
};

/// The code whose CharTable entry is `ch` (the character keys are looked up there).
inline KeyCode CodeOf(std::uint8_t ch) {
  for (KeyCode code = 1; code < 256; ++code)
    if (CharTable[code] == ch) return code;
  return 0;
}

class GuiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMouse();
    SetMouseArea(80, 25);
    InitScreen(100);
    style = Style::Init();
    root = Backdrop::Make();
    InstallGui();
    SetPassPeriod(0);  // a pass on every tick
    SetRoot(root);
    // Park the pointer on the backdrop, which draws no pointer mark.
    host.MouseAtCell(79, 24, 0);
    EnableGui();
    Pass();
  }

  /// One tick, which with pass period 0 runs one pass.
  void Pass(int count = 1) { host.Tick(count); }
  /// A mouse report at a cell, then one pass that takes it.
  void Mouse(int column, int row, std::uint16_t buttons) {
    host.MouseAtCell(static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row), buttons);
    Pass();
  }
  /// A press and a release at a cell, one pass each.
  void Click(int column, int row, std::uint16_t buttons = 1) {
    Mouse(column, row, buttons);
    Mouse(column, row, 0);
  }
  void Key(KeyCode key) {
    PushEvent(key);
    Pass();
  }
  /// Redraws now, whatever was requested.
  void Redraw() {
    RequestRedraw();
    Pass();
  }

  /// Screen cells (column, row) of `width` cells as UTF-8.
  std::string Text(int column, int row, int width) const {
    std::string out;
    for (int c = column; c < column + width; ++c) {
      const std::uint8_t ch = host.CharAt(c, row);
      out += cp437::ToUtf8(&ch, 1);
    }
    return out;
  }
  /// A rectangle of the screen as UTF-8 lines, each ended by '\n'.
  std::string Rect(int column, int row, int height, int width) const {
    std::string out;
    for (int r = row; r < row + height; ++r) out += Text(column, r, width) + "\n";
    return out;
  }
  /// Attributes of a rectangle as two hex digits per cell, rows ended by '\n'.
  std::string Attrs(int column, int row, int height, int width) const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int r = row; r < row + height; ++r) {
      for (int c = column; c < column + width; ++c) {
        const std::uint8_t a = host.AttrAt(c, r);
        out += kHex[a >> 4];
        out += kHex[a & 15];
        if (c + 1 < column + width) out += ' ';
      }
      out += '\n';
    }
    return out;
  }

  pc::HeadlessHost host;
  Style* style = nullptr;
  View* root = nullptr;
};

}  // namespace widgets_test
