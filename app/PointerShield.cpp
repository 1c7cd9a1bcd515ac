/*
 * A view that claims the pointer unconditionally and paints nothing except the pointer mark.
 */
#include "app/PointerShield.h"

#include <new>

#include "platform/Runtime.h"
#include "screen/Screen.h"

PointerShield* PointerShield::Init(View* parent, std::int16_t x, std::int16_t y,
                                   std::int16_t height, std::int16_t width) {
  void* memory = pc::GetMem(sizeof(PointerShield));
  if (memory == nullptr) return nullptr;
  // Constructed inside the GetMem block first, because InitView needs a live object.
  PointerShield* shield = ::new (memory) PointerShield();
  shield->InitView(parent, x, y, height, width);
  return shield;
}

void PointerShield::Draw() {
  if (pointerInside && !covered) PointerMark(pointerX, pointerY);
}

bool PointerShield::HandlePointer() {
  // True even when pointerInside is false, where Desktop would decline.
  return true;
}
