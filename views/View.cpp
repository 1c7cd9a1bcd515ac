// The view base: construction and linking, stacking, show and hide, the focus, and the
// base behaviour of the sixteen virtual operations.

#include "views/View.h"

#include <new>

#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "views/Gui.h"
#include "views/gui_lock/GuiLock.h"

namespace {

// The one focused view. Changed only under the GUI lock, so the pass (which runs only
// while the lock is free, and holds it itself) sees it whole.
View* focusedView = nullptr;

}  // namespace

View* View::Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                 std::int16_t width) {
  void* block = pc::GetMem(sizeof(View));
  if (block == nullptr) return nullptr;
  View* view = ::new (block) View();
  view->InitView(parent, x, y, height, width);
  return view;
}

void View::InitView(View* newParent, std::int16_t newX, std::int16_t newY, std::int16_t newHeight,
                    std::int16_t newWidth) {
  LockGui();
  visible = true;
  active = false;
  focused = false;
  childHit = false;
  covered = false;
  pointerInside = false;
  pointerX = 0;
  pointerY = 0;
  pointerButtons = 0;

  parent = newParent;
  if (parent != nullptr) {
    // The keyboard interrupt and the timer must never see a half-linked list.
    const bool wereEnabled = pc::InterruptsEnabled();
    pc::DisableInterrupts();
    next = parent->firstChild;
    parent->firstChild = this;
    if (next == nullptr) {
      parent->lastChild = this;
    } else {
      next->prev = this;
    }
    if (wereEnabled) pc::EnableInterrupts();
  } else {
    next = nullptr;
  }
  prev = nullptr;
  firstChild = nullptr;
  lastChild = nullptr;

  x = newX;
  y = newY;
  height = newHeight;
  width = newWidth;

  for (View* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent) {
    ancestor->DescendantInserted(this);
  }
  UnlockGui();
}

// ---- Base behaviour of the virtual operations

void View::Draw() {}
void View::HandleKey(KeyCode) {}
bool View::HandlePointer() {
  return false;
}

bool View::MayYieldFocus(View*) {
  // 128 alone is the capture marker: no button is held.
  const std::uint16_t buttons = PrevButtons();
  return buttons == 0 || buttons == 128;
}

void View::ConstrainMove(std::int16_t&, std::int16_t&) {}
void View::ConstrainSize(std::int16_t&, std::int16_t&) {}
void View::Resized() {}
void View::Moved() {}

View* View::ChildFocused(View* child) {
  RequestRedraw();
  return child;
}

void View::FocusGained() {
  RequestRedraw();
}
void View::ReservedHook(std::int32_t) {}
void View::FocusPathLost() {
  RequestRedraw();
}
void View::FocusLost() {
  RequestRedraw();
}
void View::DescendantInserted(View*) {}
void View::Hidden() {}
void View::Shown() {}

// ---- Tree operations

void View::Show() {
  if (visible) return;
  visible = true;
  Shown();
}

void View::Hide() {
  if (!visible) return;
  visible = false;
  Hidden();
}

void View::BringToFront() {
  if (parent == nullptr) return;
  LockGui();
  if (parent->lastChild != this) {
    // Not the last child, so next is set.
    next->prev = prev;
    if (prev != nullptr) {
      prev->next = next;
    } else {
      parent->firstChild = next;
    }
    prev = parent->lastChild;
    parent->lastChild = this;
    prev->next = this;
    next = nullptr;
  }
  UnlockGui();
}

// A view without a parent has no limits to read; 0 rather than a null dereference.
std::int16_t View::ParentHeight() const {
  return parent != nullptr ? parent->height : 0;
}
std::int16_t View::ParentWidth() const {
  return parent != nullptr ? parent->width : 0;
}

bool View::WantsFocusOnPress() {
  if (!pointerInside || (pointerButtons & 127) == 0) return false;
  if (covered || childHit || focused) return false;
  return focusedView == nullptr || focusedView->MayYieldFocus(this);
}

// ---- Focus

void Focus(View* view) {
  LockGui();
  if (focusedView != nullptr) Unfocus(focusedView);
  view->FocusGained();
  focusedView = view;
  view->active = true;
  view->focused = true;
  View* reported = view;
  for (View* ancestor = view->parent; ancestor != nullptr; ancestor = ancestor->parent) {
    reported = ancestor->ChildFocused(reported);
    ancestor->active = true;
  }
  UnlockGui();
}

void Unfocus(View* view) {
  LockGui();
  focusedView = nullptr;
  view->focused = false;
  view->active = false;
  view->FocusLost();
  view->FocusPathLost();
  view->active = false;
  for (View* ancestor = view->parent; ancestor != nullptr; ancestor = ancestor->parent) {
    ancestor->FocusPathLost();
    ancestor->active = false;
  }
  UnlockGui();
}

View* FocusedView() {
  return focusedView;
}
bool AnyFocused() {
  return focusedView != nullptr;
}
