#include "widgets/StatusLine.h"

#include <new>

#include "platform/Runtime.h"
#include "screen/Screen.h"
#include "views/gui_lock/GuiLock.h"

StatusLine* StatusLine::Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t width,
                             const ShortString& text, const StatusStyle* style,
                             std::uint8_t alignment) {
  void* memory = pc::GetMem(sizeof(StatusLine));
  if (memory == nullptr) return nullptr;
  StatusLine* line = ::new (memory) StatusLine();
  line->InitView(parent, x, y, 1, width);
  line->text = text;
  line->style = style;
  line->alignment = alignment;
  return line;
}

void StatusLine::Draw() {
  const std::uint8_t attribute = (*style)[0];
  ClearClip(' ', attribute);
  const auto length = static_cast<std::int16_t>(text.Length());
  bool show = true;
  std::int16_t column = 0;
  switch (alignment) {
    case kAlignLeft:
      break;
    case kAlignCentre:
      // Both halves rounded down; a text wider than the line starts left of it and the
      // clip cuts both of its ends.
      column = static_cast<std::int16_t>(width / 2 - length / 2);
      break;
    case kAlignRight:
      column = static_cast<std::int16_t>(width - length);
      break;
    default:
      show = false;
      break;
  }
  if (show) WriteText(column, 0, text, attribute);
  if (pointerInside && !covered) PointerMark(pointerX, pointerY);
}

bool StatusLine::HandlePointer() {
  if (!pointerInside) return false;
  if (WantsFocusOnPress()) Focus(this);
  // The line takes the pointer wherever it is inside, so nothing below it reacts.
  return true;
}

void StatusLine::SetText(const ShortString& newText) {
  LockGui();
  text = newText;
  RequestRedraw();
  UnlockGui();
}
