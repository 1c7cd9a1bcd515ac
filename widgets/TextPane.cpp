/*
 * Shows and edits a text held in a buffer, with a cursor and a scroll position kept as column and
 * line numbers from 0. A key first changes the buffer, then the cursor; each change is reported to
 * the scroll bars and the owner window, and the bars answer by calling the scroll operations,
 * which store the clamped cursor, bring it into view and request a redraw. Dragging the pointer
 * sets the cursor directly and then reports it the same way. Bars, window and buffer may each be
 * null, so their uses are guarded.
 */
#include "widgets/TextPane.h"

#include <new>

#include "platform/Runtime.h"
#include "screen/Screen.h"
#include "text/TextBuffer.h"
#include "views/Gui.h"
#include "views/gui_lock/GuiLock.h"
#include "widgets/ScrollBar.h"
#include "widgets/Window.h"

namespace {

// A line break is this single character in the buffer, so deleting one character at a line's end
// joins two lines.
constexpr std::uint8_t kCarriageReturn = 13;

// A count of zero or less gives an empty string; a count above the capacity is cut to it.
ShortString Spaces(std::int32_t count) {
  ShortString s;
  for (std::int32_t i = 0; i < count && s.Length() < ShortString::kCapacity; ++i) s.Append(' ');
  return s;
}

}  // namespace

TextPane* TextPane::Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                         std::int16_t width, ScrollBar* lineBar, ScrollBar* columnBar,
                         Window* ownerWindow, const PaneStyle* style, bool editable,
                         std::int32_t maxLines, std::int32_t maxColumns) {
  void* memory = pc::GetMem(sizeof(TextPane));
  if (memory == nullptr) return nullptr;
  TextPane* pane = ::new (memory) TextPane();
  pane->InitPane(parent, x, y, height, width, lineBar, columnBar, ownerWindow, style, editable,
                 maxLines, maxColumns);
  return pane;
}

// Sets up a pane whose memory already exists; Init only adds the allocation.
void TextPane::InitPane(View* parentArg, std::int16_t xArg, std::int16_t yArg,
                        std::int16_t heightArg, std::int16_t widthArg, ScrollBar* lineBarArg,
                        ScrollBar* columnBarArg, Window* ownerWindowArg, const PaneStyle* styleArg,
                        bool editableArg, std::int32_t maxLinesArg, std::int32_t maxColumnsArg) {
  TextPane* pane = this;
  pane->InitView(parentArg, xArg, yArg, heightArg, widthArg);
  // May be null when memory runs short; the pane then shows and keeps an empty text.
  pane->buffer = TextBuffer::Init(kBufferCapacity);
  pane->dragging = false;
  pane->firstColumn = 0;
  pane->firstLine = 0;
  pane->cursorColumn = 0;
  pane->cursorLine = 0;
  pane->style = styleArg;
  pane->editable = editableArg;
  pane->maxLines = maxLinesArg;
  pane->maxColumns = maxColumnsArg;
  pane->lineSuffix.Clear();
  pane->lineBar = lineBarArg;
  pane->columnBar = columnBarArg;
  pane->ownerWindow = ownerWindowArg;
}

// ---- buffer queries

std::int32_t TextPane::LineCount() const {
  // Without a buffer the pane counts as one empty line, so the last line index, LineCount() - 1,
  // is 0 and not negative.
  return buffer != nullptr ? buffer->LineCount() : 1;
}
std::int32_t TextPane::LineStart(std::int32_t line) const {
  return buffer != nullptr ? buffer->LineStart(line) : 0;
}
std::int32_t TextPane::LineEnd(std::int32_t line) const {
  return buffer != nullptr ? buffer->LineEnd(line) : 0;
}
std::int32_t TextPane::LineLength(std::int32_t line) const {
  return buffer != nullptr ? buffer->LineLength(line) : 0;
}

// ---- notifications

void TextPane::TextChanged() {
  // The bar's maximum is the last line index: 10 lines give 9. SetMax tolerates a value one
  // beyond, which Backspace needs: after the last two lines are joined the cursor is still on the
  // old line, and pulling it back here would make MoveForKey miss the step to the join.
  if (lineBar != nullptr) lineBar->SetMax(LineCount() - 1);
  if (ownerWindow != nullptr) ownerWindow->PaneTextChanged();
}

void TextPane::CursorMoved(std::int32_t column, std::int32_t line) {
  // Each bar clamps the value to its range and hands it back through ScrollToColumn or
  // ScrollToLine, which is what keeps the cursor inside the text.
  if (columnBar != nullptr) columnBar->SetValue(column);
  if (lineBar != nullptr) lineBar->SetValue(line);
  // Both arguments are copies, so the window gets the position as reported, even where a bar has
  // clamped the cursor.
  if (ownerWindow != nullptr) ownerWindow->PaneCursorMoved(column, line);
}

void TextPane::EnterPressed() {
  if (ownerWindow != nullptr) ownerWindow->PaneEnterPressed();
}

// HandleKey asks this first; a false answer drops the key before text or cursor change.
bool TextPane::AcceptKey(KeyCode /*key*/) {
  return true;
}

// ---- operations

void TextPane::AppendText(const ShortString& s) {
  // The lock spans the append and the notification, so the text and the bar's maximum change
  // together for other holders of the lock.
  LockGui();
  if (buffer != nullptr) buffer->Append(s);
  TextChanged();
  UnlockGui();
}

// HandleKey then skips EditForKey but still runs MoveForKey, so the cursor stays usable.
void TextPane::SetReadOnly() {
  editable = false;
}

// Scrolls by the least amount that shows the cursor. With width 10 and firstColumn 0, cursor
// column 12 gives firstColumn 3, showing 3 to 12; going back to column 2 gives firstColumn 2.
void TextPane::KeepColumnInView() {
  if (firstColumn + width - 1 < cursorColumn) firstColumn = cursorColumn - width + 1;
  if (cursorColumn < firstColumn) firstColumn = cursorColumn;
}

void TextPane::KeepLineInView() {
  if (firstLine + height - 1 < cursorLine) firstLine = cursorLine - height + 1;
  if (cursorLine < firstLine) firstLine = cursorLine;
}

// Only the upper end is limited here; the bar's clamp keeps the value from being negative. The
// column may lie past the end of the line.
void TextPane::ScrollToColumn(std::int32_t v) {
  cursorColumn = v <= kMaxColumn ? v : kMaxColumn;
  KeepColumnInView();
  RequestRedraw();
}

void TextPane::ScrollToLine(std::int32_t v) {
  const std::int32_t count = LineCount();
  // With 10 lines a value of 10 becomes 9, the last line.
  cursorLine = v < count ? v : count - 1;
  KeepLineInView();
  RequestRedraw();
}

// ---- keys

void TextPane::EditForKey(KeyCode key) {
  // Works at the cursor position from before the key; MoveForKey moves the cursor afterwards.
  if (buffer == nullptr) return;
  const std::int32_t length = LineLength(cursorLine);
  // Codes 0 to 255 are characters and index CharTable; the named keys reach the switch below only
  // because they lie outside this range.
  if (key >= 0 && key <= 255) {
    if (cursorColumn < maxColumns && length < 255) {
      const std::uint8_t ch = CharTable[key];
      if (length < cursorColumn) {
        // Pad the line with blanks up to the cursor. A character that would land beyond
        // column 254 of an empty line does not fit one string with its padding; it is
        // not typed rather than typed without it.
        if (cursorColumn - length < static_cast<std::int32_t>(ShortString::kCapacity)) {
          // For a line of 3 characters and the cursor at column 6, three blanks and the character
          // go in at the line's end, and the character lands at column 6.
          ShortString s = Spaces(cursorColumn - length);
          s.Append(ch);
          buffer->Insert(LineEnd(cursorLine), s);
        }
      } else {
        ShortString s;
        s.Append(ch);
        buffer->Insert(LineStart(cursorLine) + cursorColumn, s);
      }
      TextChanged();
    }
    return;
  }
  switch (key) {
    case KeyBackspace: {
      // An offset from the start of the whole text. It is meaningful only while the cursor is not
      // past the line's end, hence the first test; past the end Backspace only moves the cursor.
      const std::int32_t position = LineStart(cursorLine) + cursorColumn;
      // At column 0 this removes the previous line's break and joins the two lines.
      if (cursorColumn <= length && position > 0) {
        buffer->Delete(position - 1, 1);
        TextChanged();
      }
      break;
    }
    case KeyDelete:
      if (cursorColumn <= length) {
        // At the line's end this removes its break and joins the next line.
        buffer->Delete(LineStart(cursorLine) + cursorColumn, 1);
      } else if (cursorLine < LineCount() - 1) {
        // The cursor is past the end of a line that has a successor: blanks first extend the line
        // to the cursor, so the next line joins at that column. LineEnd is asked again because the
        // insertion has moved the break.
        buffer->Insert(LineEnd(cursorLine), Spaces(cursorColumn - length));
        buffer->Delete(LineEnd(cursorLine), 1);
      }
      TextChanged();
      break;
    case KeyReturn:
      if (LineCount() < maxLines) {
        // Past the end the break goes to the line's end without padding; start plus column would
        // point beyond the existing break, into the text that follows.
        const std::int32_t position =
            cursorColumn > length ? LineEnd(cursorLine) : LineStart(cursorLine) + cursorColumn;
        ShortString s;
        s.Append(kCarriageReturn);
        buffer->Insert(position, s);
      }
      TextChanged();
      break;
    default:
      break;
  }
}

// Expects the edit to be done already. The length of the previous line has to be passed in,
// because a join has changed it by now.
void TextPane::MoveForKey(KeyCode key, std::int32_t previousLineLength) {
  if (key >= 0 && key <= 255) {
    if (cursorColumn < maxColumns) {
      ++cursorColumn;
      CursorMoved(cursorColumn, cursorLine);
    }
    return;
  }
  switch (key) {
    case KeyBackspace:
      if (cursorColumn > 0) {
        --cursorColumn;
        CursorMoved(cursorColumn, cursorLine);
      } else if (cursorLine > 0) {
        --cursorLine;
        // Joining "abc" and "de" puts the cursor at column 3, between the two parts; the line's
        // present length would give 5.
        cursorColumn = previousLineLength;
        CursorMoved(cursorColumn, cursorLine);
      }
      break;
    case KeyReturn:
      // Also when no break went in; on the last line the line bar's clamp brings the
      // cursor back to that line.
      ++cursorLine;
      cursorColumn = 0;
      CursorMoved(cursorColumn, cursorLine);
      break;
    case KeyRight:
      // The limit is kMaxColumn and not the line's length, so the cursor can stand past the text;
      // typing there pads the line.
      if (cursorColumn < kMaxColumn) {
        ++cursorColumn;
        CursorMoved(cursorColumn, cursorLine);
      }
      break;
    case KeyLeft:
      if (cursorColumn > 0) {
        --cursorColumn;
        CursorMoved(cursorColumn, cursorLine);
      }
      break;
    case KeyUp:
      if (cursorLine > 0) {
        --cursorLine;
        CursorMoved(cursorColumn, cursorLine);
      }
      break;
    case KeyDown:
      if (cursorLine < LineCount() - 1) {
        ++cursorLine;
        CursorMoved(cursorColumn, cursorLine);
      }
      break;
    case KeyHome:
      if (cursorColumn != 0) {
        cursorColumn = 0;
        CursorMoved(cursorColumn, cursorLine);
      }
      break;
    case KeyEnd:
      cursorColumn = LineLength(cursorLine);
      CursorMoved(cursorColumn, cursorLine);
      break;
    case KeyPageUp:
      cursorLine = height <= cursorLine ? cursorLine - height : 0;
      CursorMoved(cursorColumn, cursorLine);
      break;
    case KeyPageDown: {
      const std::int32_t last = LineCount() - 1;
      cursorLine = cursorLine + height <= last ? cursorLine + height : last;
      CursorMoved(cursorColumn, cursorLine);
      break;
    }
    default:
      break;
  }
}

void TextPane::HandleKey(KeyCode key) {
  if (!focused || !AcceptKey(key)) return;
  // The window is told before the break goes in, so it still finds the text as it was.
  if (key == KeyReturn) EnterPressed();
  // Backspace at column 0 lands at the end the previous line had before the key.
  const std::int32_t previousLineLength = cursorLine > 0 ? LineLength(cursorLine - 1) : 0;
  // The text changes first, then the cursor.
  if (editable) EditForKey(key);
  MoveForKey(key, previousLineLength);
  // A bar's answer has already done this; a pane lacking a bar depends on these two calls to
  // scroll.
  KeepColumnInView();
  KeepLineInView();
}

// ---- pointer

bool TextPane::HandlePointer() {
  const bool result = pointerInside;
  if (WantsFocusOnPress()) Focus(this);
  // A drag starts inside the pane and then goes on outside it, as dragging keeps this branch open.
  if ((pointerInside || dragging) && focused && pointerButtons == 1) {
    dragging = true;
    // Outside the pane the cursor sits on the edge, and each repeat pulse scrolls one
    // column or line towards the pointer.
    const bool pulse = RepeatPulse();
    if (pointerX < 0) {
      if (firstColumn > 0 && pulse) --firstColumn;
      cursorColumn = firstColumn;
    } else if (pointerX > width - 1) {
      if (cursorColumn < kMaxColumn) {
        // The cursor first jumps to the right edge and scrolls only on later pulses. With width
        // 10, firstColumn 0 and cursor 4, it goes to 9, then the next pulse makes firstColumn 1
        // and the cursor 10.
        if (firstColumn + width - 1 > cursorColumn) {
          cursorColumn = firstColumn + width - 1;
        } else if (pulse) {
          ++firstColumn;
          ++cursorColumn;
        }
      }
    } else {
      cursorColumn = firstColumn + pointerX;
    }
    if (pointerY < 0) {
      cursorLine = firstLine;
      if (firstLine > 0 && pulse) {
        --firstLine;
        --cursorLine;
      }
    } else if (pointerY > height - 1) {
      cursorLine = firstLine + height - 1;
      if (cursorLine < LineCount() - 1 && pulse) {
        ++firstLine;
        ++cursorLine;
      }
    } else {
      cursorLine = firstLine + pointerY;
    }
    if (cursorLine > LineCount() - 1) cursorLine = LineCount() - 1;
    RequestRedraw();
    CursorMoved(cursorColumn, cursorLine);
  } else if (pointerButtons == 0) {
    dragging = false;
  }
  return result;
}

// ---- drawing

void TextPane::Draw() {
  const PaneStyle& s = *style;
  ClearClip(' ', s[0]);
  if (!GetClipVisible()) return;  // nothing of the pane shows
  std::int32_t position = LineStart(firstLine);
  const std::int32_t rows = GetClipMaxY();
  // A scrolled pane starts its text left of its own edge: firstColumn 3 gives -3, and the clip
  // cuts the first three characters.
  const auto left = static_cast<std::int16_t>(-firstColumn);
  for (std::int32_t row = 0; row <= rows; ++row) {
    ShortString line;
    if (buffer != nullptr) line = buffer->ReadLine(position);
    // The suffix is drawn only and never enters the buffer; rows without text show it too.
    line.Append(lineSuffix);
    WriteText(left, static_cast<std::int16_t>(row), line, s[0]);
  }
  if (BlinkPhase()) {
    const std::int32_t cx = cursorColumn - firstColumn;
    const std::int32_t cy = cursorLine - firstLine;
    const std::int32_t dx = cx - GetOriginX();
    const std::int32_t dy = cy - GetOriginY();
    if (dx >= 0 && dx <= GetClipMaxX() && dy >= 0 && dy <= GetClipMaxY()) {
      const auto px = static_cast<std::int16_t>(cx);
      const auto py = static_cast<std::int16_t>(cy);
      // Runs after the text is written, because it reads the character back from the cell and
      // changes just the attribute. The test above compares in clip coordinates: with origin 4,
      // pane column 6 is clip column 2.
      PutCell(px, py, GetCellChar(px, py), focused ? s[1] : s[2]);
    }
  }
  // Comes last so that the mark lies over both text and cursor.
  if (pointerInside && !covered) PointerMark(pointerX, pointerY);
}
