#include "app/Desktop.h"

#include <new>

#include "app/Shell.h"
#include "platform/Runtime.h"
#include "screen/Screen.h"

Desktop* Desktop::Init(const DesktopStyle* style) {
  void* memory = pc::GetMem(sizeof(Desktop));
  if (memory == nullptr) return nullptr;
  Desktop* desktop = ::new (memory) Desktop();
  desktop->InitView(nullptr, 0, 0, kScreenHeight, kScreenWidth);
  desktop->style = style;
  return desktop;
}

void Desktop::Draw() {
  ClearClip((*style)[0], (*style)[1]);
  if (pointerInside && !covered) PointerMark(pointerX, pointerY);
}

void Desktop::HandleKey(KeyCode key) {
  // The key walk offers the desktop every key first; nothing sets the hook today.
  if (DesktopKeyHook != nullptr) DesktopKeyHook(key);
}

bool Desktop::HandlePointer() {
  if (!pointerInside) return false;
  // A press where no widget took the pointer (beside a shrunken window, say) moves the
  // focus here, if the focused view lets it go.
  if (WantsFocusOnPress()) Focus(this);
  return true;
}
