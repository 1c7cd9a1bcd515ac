#include "widgets/Window.h"

#include <algorithm>
#include <new>

#include "platform/Runtime.h"
#include "screen/Frames.h"
#include "screen/Screen.h"
#include "text/NumberToText.h"
#include "views/Capture.h"
#include "views/Gui.h"
#include "views/gui_lock/GuiLock.h"
#include "widgets/CloseBox.h"
#include "widgets/ScrollBar.h"
#include "widgets/TextPane.h"

namespace {

constexpr std::uint16_t kButtonMask = 127;
constexpr std::uint16_t kLeftButton = 1;
constexpr std::uint16_t kRightButton = 2;
// The ":" of the position indicator always stands in this column.
constexpr std::int16_t kIndicatorColon = 8;
constexpr std::int16_t kHorizontalBarX = 14;
constexpr std::int16_t kMinHeight = 4;
constexpr std::int16_t kMinWidth = 17;

std::int16_t I16(int v) {
  return static_cast<std::int16_t>(v);
}

}  // namespace

Window* Window::Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                     std::int16_t width, const ShortString& title, bool movable, bool resizable,
                     bool hasCloseBox, const WindowStyle* style, bool editable,
                     std::int32_t maxLines, std::int32_t maxColumns) {
  void* memory = pc::GetMem(sizeof(Window));
  if (memory == nullptr) return nullptr;
  Window* window = ::new (memory) Window();
  window->InitWindow(parent, x, y, height, width, title, movable, resizable, hasCloseBox, style,
                     editable, maxLines, maxColumns);
  return window;
}

void Window::InitWindow(View* parentArg, std::int16_t xArg, std::int16_t yArg,
                        std::int16_t heightArg, std::int16_t widthArg, const ShortString& titleArg,
                        bool movableArg, bool resizableArg, bool hasCloseBoxArg,
                        const WindowStyle* styleArg, bool editableArg, std::int32_t maxLinesArg,
                        std::int32_t maxColumnsArg) {
  Window* window = this;
  window->InitView(parentArg, xArg, yArg, heightArg, widthArg);

  // Children are linked in at the bottom, so creating them top first gives the
  // stacking order horizontal bar, vertical bar, pane, close box.
  window->closeBox = CloseBox::Init(window, 2, 0, window);
  if (window->closeBox != nullptr) window->closeBox->Hide();
  window->title = titleArg;
  window->movable = movableArg;
  window->resizable = resizableArg;
  window->hasCloseBox = hasCloseBoxArg;
  window->rememberedChild = nullptr;
  window->frameStyle = &styleArg->frame;
  window->zoomed = false;

  // The pane refers to the bars, which must lie below it and so be built after it:
  // their memory is obtained first and they are built in it afterwards.
  void* verticalMemory = pc::GetMem(sizeof(ScrollBar));
  void* horizontalMemory = pc::GetMem(sizeof(ScrollBar));
  window->pane = TextPane::Init(window, 1, 1, I16(heightArg - 2), I16(widthArg - 2),
                                static_cast<ScrollBar*>(verticalMemory),
                                static_cast<ScrollBar*>(horizontalMemory), window, &styleArg->pane,
                                editableArg, maxLinesArg, maxColumnsArg);
  if (verticalMemory != nullptr) {
    window->verticalBar = ScrollBar::Init(window, I16(widthArg - 1), 1, I16(heightArg - 2), 1, true,
                                          0, &styleArg->scrollBar, window->pane, verticalMemory);
  }
  if (horizontalMemory != nullptr) {
    window->horizontalBar = ScrollBar::Init(window, kHorizontalBarX, I16(heightArg - 1), 1,
                                            I16(widthArg - kHorizontalBarX - 1), false, 255,
                                            &styleArg->scrollBar, window->pane, horizontalMemory);
  }
  if (window->pane != nullptr) {
    window->pane->lineBar = window->verticalBar;
    window->pane->columnBar = window->horizontalBar;
  }
  window->SetRememberedChild(window->pane);
}

void Window::Draw() {
  const FrameStyle& fs = *frameStyle;
  const std::uint8_t a = !active ? fs[2] : focused ? fs[0] : fs[1];
  const auto innerHeight = static_cast<std::uint16_t>(height - 2);
  const auto innerWidth = static_cast<std::uint16_t>(width - 2);
  if (active) {
    DrawDoubleFrame(1, 1, innerHeight, innerWidth, title, a);
  } else {
    DrawSingleFrame(1, 1, innerHeight, innerWidth, title, a);
  }
  if (resizable) PutCell(I16(width - 1), I16(height - 1), '/', a);
  if (active) {
    const std::int32_t line = pane != nullptr ? pane->CursorLine() : 0;
    const std::int32_t column = pane != nullptr ? pane->CursorColumn() : 0;
    const ShortString lineText = NumberToText(10, line);
    ShortString indicator;
    indicator.Append('[');
    indicator.Append(lineText);
    indicator.Append(':');
    indicator.Append(NumberToText(10, column));
    indicator.Append(']');
    WriteText(I16(kIndicatorColon - 1 - static_cast<int>(lineText.Length())), I16(height - 1),
              indicator, a);
  }
  if (pointerInside && !covered) PointerMark(pointerX, pointerY);
}

bool Window::HandlePointer() {
  const std::uint16_t buttons = pointerButtons & kButtonMask;
  // Focused itself only while a button holds it; on release the focus goes back.
  if (focused && buttons == 0 && rememberedChild != nullptr) Focus(rememberedChild);
  if (!pointerInside) return false;

  // No press during a capture: the window being dragged must not grab the focus.
  if (pointerButtons < CaptureMarker && WantsFocusOnPress()) Focus(this);
  if (!focused) return true;

  // A press counts only when no button was down in the previous pass, so dragging
  // into the window with a button held does not start anything. The capture marker a
  // drag just ended leaves there is no button: a new drag may start on the same cell.
  const bool nonePrev = (PrevButtons() & kButtonMask) == 0;
  if (pointerY == 0) {
    if (pointerButtons == kLeftButton && nonePrev && movable) {
      BeginMoveCapture(this);
      zoomed = false;
    }
    if (pointerButtons == kRightButton && nonePrev) {
      if (zoomed) {
        zoomed = false;
        if (movable) MoveTo(this, restoreX, restoreY);
        if (resizable) Resize(this, restoreHeight, restoreWidth);
      } else {
        zoomed = true;
        restoreX = x;
        restoreY = y;
        restoreHeight = height;
        restoreWidth = width;
        if (movable) MoveTo(this, 0, 0);
        if (resizable) Resize(this, ParentHeight(), ParentWidth());
      }
    }
  }
  if (pointerX == width - 1 && pointerY == height - 1 && pointerButtons == kLeftButton &&
      resizable && nonePrev) {
    BeginResizeCapture(this);
    zoomed = false;
  }
  return true;
}

void Window::ConstrainMove(std::int16_t& newX, std::int16_t& newY) {
  // At least one column and the title row stay over the parent.
  newX = std::max(newX, I16(1 - width));
  newY = std::max(newY, I16(0));
  newX = std::min(newX, I16(ParentWidth() - 1));
  newY = std::min(newY, I16(ParentHeight() - 1));
}

void Window::ConstrainSize(std::int16_t& newHeight, std::int16_t& newWidth) {
  // The minimum wins over a parent smaller than it.
  newHeight = std::min(newHeight, ParentHeight());
  newWidth = std::min(newWidth, ParentWidth());
  newHeight = std::max(newHeight, kMinHeight);
  newWidth = std::max(newWidth, kMinWidth);
}

void Window::Resized() {
  if (pane != nullptr) Resize(pane, I16(height - 2), I16(width - 2));
  if (verticalBar != nullptr) {
    MoveTo(verticalBar, I16(width - 1), 1);
    Resize(verticalBar, I16(height - 2), 1);
  }
  if (horizontalBar != nullptr) {
    MoveTo(horizontalBar, kHorizontalBarX, I16(height - 1));
    Resize(horizontalBar, 1, I16(width - kHorizontalBarX - 1));
  }
}

View* Window::ChildFocused(View* child) {
  View::ChildFocused(child);  // the frame's look changes: redraw
  if (hasCloseBox && closeBox != nullptr) closeBox->Show();
  BringToFront();
  rememberedChild = child;
  return child;
}

void Window::FocusGained() {
  View::FocusGained();
  if (hasCloseBox && closeBox != nullptr) closeBox->Show();
  BringToFront();
}

void Window::FocusPathLost() {
  View::FocusPathLost();
  if (hasCloseBox && closeBox != nullptr) closeBox->Hide();
}

void Window::ForgetChild(View* view) {
  if (rememberedChild == view) rememberedChild = nullptr;
}

void Window::CloseRequested() {}
void Window::PaneTextChanged() {}
void Window::PaneCursorMoved(std::int32_t /*column*/, std::int32_t /*line*/) {}
void Window::PaneEnterPressed() {}

void Window::AppendText(const ShortString& s) {
  if (pane != nullptr) pane->AppendText(s);
}

void Window::SetReadOnly() {
  if (pane != nullptr) pane->SetReadOnly();
}

void Window::SetRememberedChild(View* child) {
  LockGui();
  rememberedChild = child;
  UnlockGui();
}
