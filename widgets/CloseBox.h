#pragma once
// A three-cell push box on a window's title row: "[■]" at rest, "[*]" while the left
// button holds it down. Releasing the button over it asks the target window to close;
// once no button is held the keys go back to the window's pane. Its characters and
// colours are fixed, not taken from the style.

#include <cstdint>

#include "views/View.h"

class Window;

class CloseBox : public View {
 public:
  /// A box 1 row by 3 columns at (x, y) in `parent`, not pressed. Null when memory runs
  /// short.
  static CloseBox* Init(View* parent, std::int16_t x, std::int16_t y, Window* target);

  void Draw() override;
  bool HandlePointer() override;

  /// 16: asks the target to close.
  virtual void Click();

  bool pressed = false;      // the left button went down on the box and is still down
  Window* target = nullptr;  // not owned

 protected:
  CloseBox() = default;
  ~CloseBox() = default;
  /// Everything of Init after the object was obtained (for derived box classes).
  void InitBox(View* parent, std::int16_t x, std::int16_t y, Window* target);
};
