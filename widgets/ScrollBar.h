#pragma once
// A scroll bar: a value between 0 and a maximum shown as a thumb on a track between two
// arrow buttons. Each bar is linked to a text pane both ways: the pane sets the value
// when its cursor moves, and the bar hands every value it stores to the pane
// (ScrollToLine for a vertical bar, ScrollToColumn for a horizontal one). The loop ends
// there, because those two operations of the pane do not report a cursor move back.

#include <cstdint>

#include "views/View.h"
#include "widgets/Style.h"

class ScrollArrow;
class TextPane;

class ScrollBar : public View {
 public:
  /// A bar with its two arrows as children, value 0. `memory`, when given, is a block of
  /// sizeof(ScrollBar) bytes obtained earlier from pc::GetMem (the window reserves its
  /// bars before it builds the pane that refers to them); otherwise the bar obtains its
  /// own. Null when memory runs short.
  static ScrollBar* Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                         std::int16_t width, bool vertical, std::uint16_t maximum,
                         const ScrollBarStyle* style, TextPane* link, void* memory = nullptr);

  void Draw() override;
  bool HandlePointer() override;
  void Resized() override;

  /// 16: gives the focus to the linked pane.
  virtual void FocusLink();
  /// 17: hands a stored value to the linked pane.
  virtual void ValueChanged(std::int32_t value);

  /// Clamps to 0..maximum, stores, then ValueChanged (also when nothing changed).
  void SetValue(std::int32_t v);
  /// New maximum (negative counts as 0); the value is pulled back only when it lies
  /// more than one beyond.
  void SetMax(std::int32_t m);

  /// First track cell (counted along the bar, arrows at 0 and extent − 1) and length
  /// of the thumb as drawn.
  void ThumbGeometry(std::int32_t& start, std::int32_t& length) const;

  bool vertical = false;
  std::int32_t value = 0;
  std::int32_t maximum = 0;
  bool thumbHeld = false;  // the user is dragging on the track
  const ScrollBarStyle* style = nullptr;
  ScrollArrow* minusArrow = nullptr;  // up or left, step −1
  ScrollArrow* plusArrow = nullptr;   // down or right, step +1
  const ScrollBarStyle* arrowStyle = nullptr;
  TextPane* link = nullptr;  // not owned

 protected:
  ScrollBar() = default;
  ~ScrollBar() = default;
};

/// An arrow button of a scroll bar: steps the bar while the left button holds it.
class ScrollArrow : public View {
 public:
  static ScrollArrow* Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                           std::int16_t width, std::int16_t step, ScrollBar* bar);

  void Draw() override;
  bool HandlePointer() override;

  /// 16: moves the bar's value by `step`.
  virtual void Step();
  /// 17: the press ended, or no button holds the focused arrow any more; the bar's pane
  /// takes the focus back.
  virtual void Released();

  ScrollBar* bar = nullptr;  // also the parent
  std::int16_t step = 0;
  bool pressed = false;

 protected:
  ScrollArrow() = default;
  ~ScrollArrow() = default;
};
