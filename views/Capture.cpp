// Moving and resizing views, and the captures that drag them with the pointer.

#include "views/Capture.h"

#include <cstdint>

#include "views/Gui.h"
#include "views/View.h"
#include "views/gui_lock/GuiLock.h"
#include "views/private/PassState.h"

namespace {

// All capture state is touched only under the GUI lock: captures begin in a pointer
// handler inside the pass and are stepped only by the pass.
View* moveCaptureView = nullptr;
View* resizeCaptureView = nullptr;
std::uint16_t captureColumn = 0;
std::uint16_t captureRow = 0;
std::int16_t captureX = 0;
std::int16_t captureY = 0;
std::int16_t captureHeight = 0;
std::int16_t captureWidth = 0;

void BroadcastMoved(View* view) {
  view->Moved();
  for (View* child = view->firstChild; child != nullptr; child = child->next) {
    BroadcastMoved(child);
  }
}

void BroadcastResized(View* view) {
  view->Resized();
  for (View* child = view->firstChild; child != nullptr; child = child->next) {
    BroadcastResized(child);
  }
}

// The pointer's travel since the capture began, in 16-bit wrap-around arithmetic.
std::int16_t Travel(std::uint16_t now, std::uint16_t then) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(now - then));
}

std::int16_t Add(std::int16_t start, std::int16_t travel) {
  return static_cast<std::int16_t>(start + travel);
}

bool CaptureRunning() {
  return moveCaptureView != nullptr || resizeCaptureView != nullptr;
}

}  // namespace

void MoveTo(View* view, std::int16_t x, std::int16_t y) {
  LockGui();
  view->ConstrainMove(x, y);
  view->x = x;
  view->y = y;
  BroadcastMoved(view);
  RequestRedraw();
  UnlockGui();
}

void Resize(View* view, std::int16_t height, std::int16_t width) {
  LockGui();
  view->ConstrainSize(height, width);
  view->height = height;
  view->width = width;
  BroadcastResized(view);
  RequestRedraw();
  UnlockGui();
}

void BeginMoveCapture(View* view) {
  LockGui();
  if (!CaptureRunning()) {
    moveCaptureView = view;
    captureX = view->x;
    captureY = view->y;
    captureColumn = PassColumn();
    captureRow = PassRow();
  }
  UnlockGui();
}

void BeginResizeCapture(View* view) {
  LockGui();
  if (!CaptureRunning()) {
    resizeCaptureView = view;
    captureHeight = view->height;
    captureWidth = view->width;
    captureColumn = PassColumn();
    captureRow = PassRow();
  }
  UnlockGui();
}

void ClearCaptures() {
  moveCaptureView = nullptr;
  resizeCaptureView = nullptr;
}

// What the views see in PassButtons (and PrevButtons after the pass) during a drag with
// the left button (1); 128 is the capture marker:
//
//   pass                      mouse change    capture step       PassButtons
//   press                     left down       none running       1    (widget begins)
//   drag                      left held       moves / resizes    129
//   release                   no button       applies, ends      128
//   passes without a change   none            not run            128  (kept)
//   next change               any             none running       the raw buttons
//
// A pass that takes keys copies no mouse change and runs no step, so PassButtons keeps
// its value; the travel meanwhile is applied as one step by the next pass without keys.
// Each step starts from the values saved at the press, so what a constraint held back
// is reached again when the pointer comes back.
void CaptureStep() {
  const std::uint16_t buttons = PassButtons();
  if (resizeCaptureView != nullptr) {
    Resize(resizeCaptureView, Add(captureHeight, Travel(PassRow(), captureRow)),
           Add(captureWidth, Travel(PassColumn(), captureColumn)));
    if (buttons == 0) resizeCaptureView = nullptr;
    SetPassButtons(static_cast<std::uint16_t>(buttons + CaptureMarker));
  } else if (moveCaptureView != nullptr) {
    MoveTo(moveCaptureView, Add(captureX, Travel(PassColumn(), captureColumn)),
           Add(captureY, Travel(PassRow(), captureRow)));
    if (buttons == 0) moveCaptureView = nullptr;
    SetPassButtons(static_cast<std::uint16_t>(buttons + CaptureMarker));
  }
}

View* MoveCaptureView() {
  return moveCaptureView;
}
View* ResizeCaptureView() {
  return resizeCaptureView;
}
