#pragma once
// A view of a TextBuffer as lines with a blinking cursor. It scrolls to keep the cursor
// in view, follows the keys and a left-button drag, and is linked both ways to two
// scroll bars: the column bar carries the cursor column, the line bar the cursor line.
// Editable, it is a small line editor; read-only, the same keys only move the cursor.
//
// The pane owns its buffer. Should the buffer not be obtainable, the pane behaves as if
// its text were empty and ignores every change (it never reads through a null buffer).
// There is no line index: every line query scans the text from its start.

#include <cstdint>

#include "input/KeyCodes.h"
#include "platform/CountedString.h"
#include "views/View.h"
#include "widgets/Style.h"

class ScrollBar;
class TextBuffer;
class Window;

class TextPane : public View {
 public:
  static constexpr std::int32_t kBufferCapacity = 65535;
  /// The largest cursor column (the column bar's maximum).
  static constexpr std::int32_t kMaxColumn = 255;

  /// A pane with an empty buffer, cursor and view at the origin. The bars and the window
  /// are only stored here (the window builds the bars after the pane). Null when memory
  /// for the object runs short.
  static TextPane* Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                        std::int16_t width, ScrollBar* lineBar, ScrollBar* columnBar,
                        Window* ownerWindow, const PaneStyle* style, bool editable,
                        std::int32_t maxLines, std::int32_t maxColumns);

  void Draw() override;
  void HandleKey(KeyCode key) override;
  bool HandlePointer() override;

  /// 16: the text changed: the line bar's range follows, then the window hears of it.
  virtual void TextChanged();
  /// 17: the cursor moved: both bars follow, then the window hears of it.
  virtual void CursorMoved(std::int32_t column, std::int32_t line);
  /// 18: Enter was pressed.
  virtual void EnterPressed();
  /// 19: whether the pane acts on `key` at all. True for every key.
  virtual bool AcceptKey(KeyCode key);

  /// Appends to the text under the GUI lock. Does not move the cursor, scroll or redraw.
  void AppendText(const ShortString& s);
  void SetReadOnly();
  /// From the bars: put the cursor on column/line v (clamped), scroll it into view.
  void ScrollToColumn(std::int32_t v);
  void ScrollToLine(std::int32_t v);

  std::int32_t CursorLine() const { return cursorLine; }
  std::int32_t CursorColumn() const { return cursorColumn; }

  TextBuffer* buffer = nullptr;  // owned; null only when it could not be had
  std::int32_t cursorColumn = 0;
  std::int32_t cursorLine = 0;
  std::int32_t maxLines = 0;    // Enter breaks a line only while there are fewer lines
  std::int32_t maxColumns = 0;  // a character key is taken only below this column
  std::int32_t firstColumn = 0;
  std::int32_t firstLine = 0;
  const PaneStyle* style = nullptr;
  bool editable = false;
  bool dragging = false;  // a left-button drag that began inside the pane
  CountedString<5> lineSuffix;
  ScrollBar* columnBar = nullptr;  // not owned
  ScrollBar* lineBar = nullptr;    // not owned
  Window* ownerWindow = nullptr;   // not owned

 protected:
  TextPane() = default;
  ~TextPane() = default;
  /// Everything of Init after the object was obtained (for derived pane classes).
  void InitPane(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                std::int16_t width, ScrollBar* lineBar, ScrollBar* columnBar, Window* ownerWindow,
                const PaneStyle* style, bool editable, std::int32_t maxLines,
                std::int32_t maxColumns);

 private:
  // The buffer queries, answering for an empty text when there is no buffer.
  std::int32_t LineCount() const;
  std::int32_t LineStart(std::int32_t line) const;
  std::int32_t LineEnd(std::int32_t line) const;
  std::int32_t LineLength(std::int32_t line) const;
  void KeepColumnInView();
  void KeepLineInView();
  void EditForKey(KeyCode key);
  void MoveForKey(KeyCode key, std::int32_t previousLineLength);
};
