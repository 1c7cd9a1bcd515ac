#include "widgets/CloseBox.h"

#include <new>

#include "platform/Cp437.h"
#include "platform/Runtime.h"
#include "screen/Screen.h"
#include "widgets/TextPane.h"
#include "widgets/Window.h"

namespace {

constexpr auto kRestMark = "[■]"_cp437;
constexpr auto kPressedMark = "[*]"_cp437;
constexpr std::uint8_t kMarkAttribute = 0x1E;
constexpr std::uint8_t kRestFill = 0x11;
// The buttons without the capture marker.
constexpr std::uint16_t kButtonMask = 127;

}  // namespace

CloseBox* CloseBox::Init(View* parent, std::int16_t x, std::int16_t y, Window* target) {
  void* memory = pc::GetMem(sizeof(CloseBox));
  if (memory == nullptr) return nullptr;
  CloseBox* box = ::new (memory) CloseBox();
  box->InitBox(parent, x, y, target);
  return box;
}

void CloseBox::InitBox(View* parentArg, std::int16_t xArg, std::int16_t yArg, Window* targetArg) {
  InitView(parentArg, xArg, yArg, 1, 3);
  pressed = false;
  target = targetArg;
}

void CloseBox::Draw() {
  if (pressed) {
    ClearClip(' ', kMarkAttribute);
    WriteText(0, 0, kPressedMark, kMarkAttribute);
  } else {
    ClearClip(' ', kRestFill);
    WriteText(0, 0, kRestMark, kMarkAttribute);
  }
  if (pointerInside && !covered && !childHit) PointerMark(pointerX, pointerY);
}

bool CloseBox::HandlePointer() {
  if (WantsFocusOnPress()) {
    Focus(this);
    BringToFront();
  }
  // Pressing and releasing follow the button wherever the pointer is, but only while
  // the box holds the focus. The press asks for the left button alone, so neither the
  // right button nor a running capture (marker 128) presses it.
  if (focused) {
    if (pointerButtons == 1 && pointerInside && !childHit && !covered && !pressed) {
      pressed = true;
    } else if (pointerButtons == 0 && pressed) {
      if (pointerInside) Click();
      pressed = false;
    }
    // Once no button is held, the keys go back to the window's pane, as the scroll bars
    // give them back to theirs: the box itself has no use for them.
    if (focused && (pointerButtons & kButtonMask) == 0 && target != nullptr &&
        target->pane != nullptr) {
      Focus(target->pane);
    }
  }
  return pointerInside;
}

void CloseBox::Click() {
  if (target != nullptr) target->CloseRequested();
}
