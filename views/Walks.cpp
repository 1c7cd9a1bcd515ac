// The pointer, key and drawing walks. Each reads a child's link to its neighbour only
// after the call for that child has returned: handlers may restack the tree meanwhile
// (BringToFront), and a restacked child may then be visited again or skip siblings.

#include "views/Walks.h"

#include <cstdint>

#include "screen/Screen.h"
#include "views/Gui.h"
#include "views/View.h"

namespace {

void PushViewClip(const View* view) {
  PushClip(view->x, view->y, static_cast<std::uint16_t>(view->height),
           static_cast<std::uint16_t>(view->width));
}

}  // namespace

bool PointerWalk(View* view, bool coveredFromAbove) {
  if (!view->visible) return false;
  bool hit = false;
  PushViewClip(view);
  for (View* child = view->lastChild; child != nullptr; child = child->prev) {
    const bool childTook = PointerWalk(child, coveredFromAbove || hit);
    hit = hit || childTook;
  }
  view->childHit = hit;
  view->covered = hit || coveredFromAbove;

  const std::uint16_t column = PassColumn();
  const std::uint16_t row = PassRow();
  const std::int16_t viewX = GetViewX();
  const std::int16_t viewY = GetViewY();
  // Unsigned differences: a pointer left of or above the area wraps to a large value.
  const auto dx = static_cast<std::uint16_t>(column - static_cast<std::uint16_t>(viewX));
  const auto dy = static_cast<std::uint16_t>(row - static_cast<std::uint16_t>(viewY));
  view->pointerInside = GetClipVisible() && dx <= GetClipMaxX() && dy <= GetClipMaxY();
  view->pointerX = static_cast<std::int16_t>(column + GetOriginX() - viewX);
  view->pointerY = static_cast<std::int16_t>(row + GetOriginY() - viewY);
  view->pointerButtons = PassButtons();

  const bool took = view->HandlePointer();
  hit = took || hit;
  PopClip();
  return hit;
}

void KeyWalk(View* view, KeyCode key) {
  if (!view->visible) return;
  view->HandleKey(key);
  for (View* child = view->firstChild; child != nullptr; child = child->next) {
    KeyWalk(child, key);
  }
}

void DrawWalk(View* view) {
  if (!view->visible) return;
  PushViewClip(view);
  view->Draw();
  for (View* child = view->firstChild; child != nullptr; child = child->next) {
    DrawWalk(child);
  }
  PopClip();
}
