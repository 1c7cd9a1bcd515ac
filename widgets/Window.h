#pragma once
// A framed, titled window holding a text pane, a vertical and a horizontal scroll bar
// and an optional close box. The title row drags it, the bottom-right corner resizes
// it, and the right button on the title row toggles between its own rectangle and its
// parent's full size.
//
// Layout for height H and width W: frame on the border; close box at (2, 0); pane at
// (1, 1), H − 2 by W − 2; vertical bar at (W − 1, 1), H − 2 by 1; horizontal bar at
// (14, H − 1), 1 by W − 15; position indicator "[line:column]" on the bottom row with
// its ":" in column 8; "/" in the corner when resizable.
//
// The window owns its close box, bars and pane. Its children, bottom to top: horizontal
// bar, vertical bar, pane, close box.

#include <cstdint>

#include "platform/CountedString.h"
#include "views/View.h"
#include "widgets/Style.h"

class CloseBox;
class ScrollBar;
class TextPane;

class Window : public View {
 public:
  /// Null when memory for the window runs short.
  static Window* Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                      std::int16_t width, const ShortString& title, bool movable, bool resizable,
                      bool hasCloseBox, const WindowStyle* style, bool editable,
                      std::int32_t maxLines, std::int32_t maxColumns);

  void Draw() override;
  bool HandlePointer() override;
  void ConstrainMove(std::int16_t& x, std::int16_t& y) override;
  void ConstrainSize(std::int16_t& height, std::int16_t& width) override;
  void Resized() override;
  View* ChildFocused(View* child) override;
  void FocusGained() override;
  void FocusPathLost() override;

  /// 16: forgets `view` if it is the remembered child.
  virtual void ForgetChild(View* view);
  /// 17: the close box was clicked. Does nothing here.
  virtual void CloseRequested();
  /// 18: the pane's text changed. Does nothing here.
  virtual void PaneTextChanged();
  /// 19: the pane's cursor moved. Does nothing here.
  virtual void PaneCursorMoved(std::int32_t column, std::int32_t line);
  /// 20: Enter was pressed in the pane. Does nothing here.
  virtual void PaneEnterPressed();

  /// Appends to the pane's text (the pane takes the GUI lock).
  void AppendText(const ShortString& s);
  /// Makes the pane read-only.
  void SetReadOnly();
  /// The view the focus returns to, under the GUI lock.
  void SetRememberedChild(View* child);

  CountedString<80> Title() const { return title; }
  const FrameStyle* FrameStyleRef() const { return frameStyle; }
  bool Resizable() const { return resizable; }

  CountedString<80> title;
  bool resizable = false;
  bool movable = false;
  bool hasCloseBox = false;
  std::int16_t restoreX = 0;
  std::int16_t restoreY = 0;
  std::int16_t restoreHeight = 0;
  std::int16_t restoreWidth = 0;
  bool zoomed = false;
  View* rememberedChild = nullptr;
  const FrameStyle* frameStyle = nullptr;
  CloseBox* closeBox = nullptr;
  TextPane* pane = nullptr;
  ScrollBar* verticalBar = nullptr;
  ScrollBar* horizontalBar = nullptr;

 protected:
  Window() = default;
  ~Window() = default;
  /// Everything of Init after the object was obtained, so that a derived window class
  /// can be built in its own memory the same way.
  void InitWindow(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                  std::int16_t width, const ShortString& title, bool movable, bool resizable,
                  bool hasCloseBox, const WindowStyle* style, bool editable, std::int32_t maxLines,
                  std::int32_t maxColumns);
};
