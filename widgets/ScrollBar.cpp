#include "widgets/ScrollBar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/Runtime.h"
#include "screen/Screen.h"
#include "views/Capture.h"
#include "views/Gui.h"
#include "views/gui_lock/GuiLock.h"
#include "widgets/TextPane.h"

namespace {

// Style bytes of the bar: characters, and their attributes four bytes further on.
constexpr int kVerticalTrack = 0;
constexpr int kVerticalThumb = 1;
constexpr int kHorizontalTrack = 2;
constexpr int kHorizontalThumb = 3;
constexpr int kAttributeOffset = 4;
constexpr int kUpArrow = 8;
constexpr int kDownArrow = 9;
constexpr int kLeftArrow = 10;
constexpr int kRightArrow = 11;
// The buttons without the capture marker.
constexpr std::uint16_t kButtonMask = 127;

// Values per track cell beyond the first; the drawing and the drag both form this
// quotient first and round half away from zero, so they agree with each other.
double ValuesPerCell(std::int32_t maximum, std::int32_t extent) {
  return static_cast<double>(maximum) / static_cast<double>(extent - 3);
}

// Track cell (from 0) of the one-cell thumb for a value.
std::int32_t CellOfValue(std::int32_t value, std::int32_t maximum, std::int32_t extent) {
  return static_cast<std::int32_t>(
      std::round(static_cast<double>(value) / ValuesPerCell(maximum, extent)));
}

// Value for a track cell (from 0) under the pointer, already within 0..maximum: off the
// track, or with a maximum near the top of the range, the product leaves what a 32-bit
// value can hold, and SetValue would clamp it to the same end anyway.
std::int32_t ValueOfCell(std::int32_t cell, std::int32_t maximum, std::int32_t extent) {
  const double value = std::round(static_cast<double>(cell) * ValuesPerCell(maximum, extent));
  if (value <= 0.0) return 0;
  if (value >= static_cast<double>(maximum)) return maximum;
  return static_cast<std::int32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------------------------
// ScrollBar

ScrollBar* ScrollBar::Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                           std::int16_t width, bool vertical, std::uint16_t maximum,
                           const ScrollBarStyle* style, TextPane* link, void* memory) {
  if (memory == nullptr) memory = pc::GetMem(sizeof(ScrollBar));
  if (memory == nullptr) return nullptr;
  ScrollBar* bar = ::new (memory) ScrollBar();
  bar->InitView(parent, x, y, height, width);
  bar->vertical = vertical;
  bar->value = 0;
  bar->maximum = maximum;
  bar->thumbHeld = false;
  bar->style = style;
  bar->arrowStyle = style;
  const std::int16_t h = bar->height;
  const std::int16_t w = bar->width;
  if (vertical) {
    bar->minusArrow = ScrollArrow::Init(bar, 0, 0, 1, w, -1, bar);
    bar->plusArrow = ScrollArrow::Init(bar, 0, static_cast<std::int16_t>(h - 1), 1, w, +1, bar);
  } else {
    bar->minusArrow = ScrollArrow::Init(bar, 0, 0, h, 1, -1, bar);
    bar->plusArrow = ScrollArrow::Init(bar, static_cast<std::int16_t>(w - 1), 0, h, 1, +1, bar);
  }
  bar->link = link;
  return bar;
}

void ScrollBar::ThumbGeometry(std::int32_t& start, std::int32_t& length) const {
  const std::int32_t extent = vertical ? height : width;
  // In 64 bits: any 32-bit maximum is allowed, and maximum + 2 must not wrap.
  if (static_cast<std::int64_t>(maximum) + 2 < extent) {
    // Every value has a cell of its own.
    length = extent - maximum - 2;
    start = value + 1;
  } else {
    length = 1;
    start = extent < 4 ? 1 : CellOfValue(value, maximum, extent) + 1;
  }
}

void ScrollBar::Draw() {
  std::int32_t start = 0;
  std::int32_t length = 0;
  ThumbGeometry(start, length);
  const ScrollBarStyle& s = *style;
  if (vertical) {
    FillRect(0, 1, static_cast<std::uint16_t>(height - 2), static_cast<std::uint16_t>(width),
             s[kVerticalTrack], s[kVerticalTrack + kAttributeOffset]);
    FillRect(0, static_cast<std::int16_t>(start), static_cast<std::uint16_t>(length),
             static_cast<std::uint16_t>(width), s[kVerticalThumb],
             s[kVerticalThumb + kAttributeOffset]);
  } else {
    FillRect(1, 0, static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(width - 2),
             s[kHorizontalTrack], s[kHorizontalTrack + kAttributeOffset]);
    FillRect(static_cast<std::int16_t>(start), 0, static_cast<std::uint16_t>(height),
             static_cast<std::uint16_t>(length), s[kHorizontalThumb],
             s[kHorizontalThumb + kAttributeOffset]);
  }
  if (pointerInside && !covered) PointerMark(pointerX, pointerY);
}

bool ScrollBar::HandlePointer() {
  const bool result = pointerInside;
  if (WantsFocusOnPress()) Focus(this);
  if (!focused) return result;
  if (pointerButtons == 1 && pointerInside) thumbHeld = true;
  // Once no button is held, whichever took the focus, the keys go back to the pane.
  if ((pointerButtons & kButtonMask) == 0) {
    thumbHeld = false;
    FocusLink();
  }
  if (thumbHeld) {
    // The value follows the pointer, also once it has left the bar; SetValue clamps.
    const std::int32_t extent = vertical ? height : width;
    const std::int32_t p = vertical ? pointerY : pointerX;
    if (maximum < extent) {
      // The middle of a long thumb follows the pointer.
      SetValue((p - 1) - (extent - maximum - 2) / 2);
    } else if (extent < 4) {
      SetValue(0);
    } else {
      SetValue(ValueOfCell(p - 1, maximum, extent));
    }
  }
  return result;
}

void ScrollBar::Resized() {
  if (minusArrow == nullptr || plusArrow == nullptr) return;
  if (vertical) {
    Resize(minusArrow, 1, width);
    MoveTo(plusArrow, 0, static_cast<std::int16_t>(height - 1));
    Resize(plusArrow, 1, width);
  } else {
    Resize(minusArrow, height, 1);
    MoveTo(plusArrow, static_cast<std::int16_t>(width - 1), 0);
    Resize(plusArrow, height, 1);
  }
}

void ScrollBar::FocusLink() {
  if (link != nullptr) Focus(link);
}

void ScrollBar::ValueChanged(std::int32_t v) {
  if (link == nullptr) return;
  if (vertical) {
    link->ScrollToLine(v);
  } else {
    link->ScrollToColumn(v);
  }
}

void ScrollBar::SetValue(std::int32_t v) {
  if (v < 0) {
    v = 0;
  } else if (v > maximum) {
    v = maximum;
  }
  value = v;
  ValueChanged(v);
}

void ScrollBar::SetMax(std::int32_t m) {
  if (m < 0) {
    maximum = 0;
    if (value > 1) {
      value = 0;
      ValueChanged(0);
    }
  } else {
    maximum = m;
    // One beyond the maximum is tolerated, so the value is pulled back only past that.
    if (static_cast<std::int64_t>(value) > static_cast<std::int64_t>(m) + 1) {
      value = m;
      ValueChanged(m);
    }
  }
}

// ---------------------------------------------------------------------------------
// ScrollArrow

ScrollArrow* ScrollArrow::Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                               std::int16_t width, std::int16_t step, ScrollBar* bar) {
  void* memory = pc::GetMem(sizeof(ScrollArrow));
  if (memory == nullptr) return nullptr;
  ScrollArrow* arrow = ::new (memory) ScrollArrow();
  arrow->InitView(parent, x, y, height, width);
  arrow->step = step;
  arrow->bar = bar;
  arrow->pressed = false;
  return arrow;
}

void ScrollArrow::Draw() {
  const bool minus = step < 0;
  int index = 0;
  if (bar->vertical) {
    index = minus ? kUpArrow : kDownArrow;
  } else {
    index = minus ? kLeftArrow : kRightArrow;
  }
  const ScrollBarStyle& s = *bar->arrowStyle;
  ClearClip(s[static_cast<std::size_t>(index)],
            s[static_cast<std::size_t>(index + kAttributeOffset)]);
  if (pointerInside && !covered) PointerMark(pointerX, pointerY);
}

bool ScrollArrow::HandlePointer() {
  const bool result = pointerInside;
  if (WantsFocusOnPress()) {
    Focus(this);
    BringToFront();
  }
  if (focused && pointerButtons == 1) {
    if (pointerInside && !childHit && !covered && !pressed) {
      pressed = true;
      RequestRedraw();
    }
    // Held anywhere: one step per repeat pulse.
    if (pressed && RepeatPulse()) Step();
  }
  // Let go, or the focus went elsewhere while held: the arrow springs back.
  if (pressed && (!focused || pointerButtons != 1)) {
    pressed = false;
    Released();
    RequestRedraw();
  } else if (focused && (pointerButtons & kButtonMask) == 0) {
    // Focused by another button, which presses nothing: let go, it gives the keys back
    // all the same.
    Released();
  }
  return result;
}

void ScrollArrow::Step() {
  // A value at the end of the 32-bit range must stay there, not wrap to the other end.
  const std::int64_t v = static_cast<std::int64_t>(bar->value) + step;
  bar->SetValue(static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

void ScrollArrow::Released() {
  bar->FocusLink();
}
