#include <gtest/gtest.h>

#include <string>

#include "tests/widgets/WidgetFixture.h"
#include "views/Capture.h"
#include "text/TextBuffer.h"
#include "views/Gui.h"
#include "widgets/ScrollBar.h"
#include "widgets/TextPane.h"
#include "widgets/Window.h"

namespace {

using widgets_test::CodeOf;
using widgets_test::GuiFixture;

// A value no cursor move produces here: CursorMoved sets the column bar to the cursor.
constexpr std::int32_t kUntouched = 200;

// A buffer taken away from its pane, kept reachable for the leak checker.
TextBuffer* keptBuffer = nullptr;

// The solutions window's shape: 24 × 80 on rows 1 to 24, so the pane is 22 × 78 and its
// top-left text cell is screen cell (1, 2).
class TextPaneTest : public GuiFixture {
 protected:
  void Make(bool editable, std::int32_t maxColumns = 255, std::int32_t maxLines = 65535) {
    window = Window::Init(root, 0, 1, 24, 80, "Text"_cp437, true, true, false, &style->windowEntry,
                          editable, maxLines, maxColumns);
    pane = window->pane;
    Focus(pane);
  }
  void Append(const char* text) {
    ShortString s;
    for (const char* p = text; *p != 0; ++p) s.Append(static_cast<std::uint8_t>(*p));
    pane->AppendText(s);
  }
  void Keys(KeyCode key, int times = 1) {
    for (int i = 0; i < times; ++i) pane->HandleKey(key);
  }
  void Type(char ch) { pane->HandleKey(CodeOf(static_cast<std::uint8_t>(ch))); }
  /// Puts the cursor at (column, line) the way the bars do.
  void At(std::int32_t column, std::int32_t line) {
    pane->ScrollToLine(line);
    pane->ScrollToColumn(column);
  }
  std::string Line(std::int32_t n) const {
    std::int32_t position = pane->buffer->LineStart(n);
    const ShortString s = pane->buffer->ReadLine(position);
    return std::string(reinterpret_cast<const char*>(s.Data()), s.Length());
  }
  std::string All() const {
    return std::string(reinterpret_cast<const char*>(pane->buffer->data),
                       static_cast<std::size_t>(pane->buffer->length));
  }
  bool CursorMovedSince() const { return window->horizontalBar->value != kUntouched; }
  void WatchCursorMoved() { window->horizontalBar->value = kUntouched; }

  Window* window = nullptr;
  TextPane* pane = nullptr;
};

TEST_F(TextPaneTest, EmptyBufferHoldsTheCursorOnLineZero) {
  Make(false);
  EXPECT_EQ(pane->buffer->LineCount(), 1);
  Keys(KeyDown);
  Keys(KeyPageDown);
  EXPECT_EQ(pane->cursorLine, 0);
  Keys(KeyRight, 3);
  Keys(KeyEnd);
  EXPECT_EQ(pane->cursorColumn, 0);
}

TEST_F(TextPaneTest, CursorKeysAndTheirLimits) {
  Make(false);
  for (int i = 0; i < 29; ++i) Append("line\r");  // 30 lines
  struct Case {
    const char* name;
    std::int32_t column, line;
    KeyCode key;
    std::int32_t toColumn, toLine;
    bool moved;
  } cases[] = {
      {"right", 4, 3, KeyRight, 5, 3, true},
      {"right at 255", 255, 3, KeyRight, 255, 3, false},
      {"left at 0", 0, 3, KeyLeft, 0, 3, false},
      {"up at 0", 2, 0, KeyUp, 2, 0, false},
      {"down", 2, 5, KeyDown, 2, 6, true},
      {"down on the last line", 2, 29, KeyDown, 2, 29, false},
      {"home at 0", 0, 3, KeyHome, 0, 3, false},
      {"home", 7, 3, KeyHome, 0, 3, true},
      {"end", 1, 3, KeyEnd, 4, 3, true},
      {"page down past the end", 0, 8, KeyPageDown, 0, 29, true},
      {"page down", 0, 2, KeyPageDown, 0, 24, true},
      {"page up", 0, 29, KeyPageUp, 0, 7, true},
      {"page up to the top", 0, 5, KeyPageUp, 0, 0, true},
      {"insert", 3, 3, KeyInsert, 3, 3, false},
      {"escape", 3, 3, KeyEscape, 3, 3, false},
      {"backspace at the origin", 0, 0, KeyBackspace, 0, 0, false},
      {"backspace at column 0", 0, 4, KeyBackspace, 4, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.column, c.line);
    WatchCursorMoved();
    Keys(c.key);
    EXPECT_EQ(pane->cursorColumn, c.toColumn);
    EXPECT_EQ(pane->cursorLine, c.toLine);
    EXPECT_EQ(CursorMovedSince(), c.moved);
  }
  EXPECT_EQ(All().size(), 29u * 5u);  // read-only: no key changed the text
}

TEST_F(TextPaneTest, ReadOnlyCharacterKeysMoveUpToMaxColumns) {
  Make(false, 4);
  Append("ab");
  for (char ch : std::string("xyzuvw")) Type(ch);
  EXPECT_EQ(pane->cursorColumn, 4);
  EXPECT_EQ(All(), "ab");
}

TEST_F(TextPaneTest, KeysAreIgnoredWhileThePaneIsNotFocused) {
  Make(false);
  Append("ab\rcd");
  Unfocus(pane);
  Keys(KeyDown);
  Keys(KeyRight);
  EXPECT_EQ(pane->cursorLine, 0);
  EXPECT_EQ(pane->cursorColumn, 0);
}

TEST_F(TextPaneTest, KeysArriveThroughTheGuiPass) {
  Make(false);
  Append("ab\rcd\ref");
  Key(KeyDown);
  Key(KeyDown);
  Key(KeyEnd);
  EXPECT_EQ(pane->cursorLine, 2);
  EXPECT_EQ(pane->cursorColumn, 2);
  EXPECT_EQ(window->verticalBar->value, 2);
  EXPECT_EQ(window->horizontalBar->value, 2);
}

TEST_F(TextPaneTest, HorizontalScrollingKeepsTheCursorInView) {
  Make(false);
  std::string digits;
  for (int i = 0; i < 200; ++i) digits += static_cast<char>('0' + i % 10);
  Append(digits.c_str());
  Keys(KeyRight, 100);
  EXPECT_EQ(pane->firstColumn, 23);  // columns 23 to 100 in a pane 78 wide
  Redraw();
  EXPECT_EQ(Text(1, 2, 3), "345");  // text column 23 in the pane's first column
  Keys(KeyLeft, 90);
  EXPECT_EQ(pane->cursorColumn, 10);
  EXPECT_EQ(pane->firstColumn, 10);
}

TEST_F(TextPaneTest, EnterOnTheLastLineReadOnlyComesBackToThatLine) {
  Make(false);
  Append("ab\rcd");
  At(1, 1);
  Keys(KeyReturn);
  EXPECT_EQ(pane->cursorLine, 1);
  EXPECT_EQ(pane->cursorColumn, 0);
  EXPECT_EQ(All(), "ab\rcd");
}

// ---- editing

TEST_F(TextPaneTest, TypingPastTheLineEndPadsWithBlanks) {
  Make(true);
  Append("ab\rnext");
  At(5, 0);
  Type('x');
  EXPECT_EQ(Line(0), "ab   x");
  EXPECT_EQ(Line(1), "next");
  EXPECT_EQ(pane->cursorColumn, 6);
  Type('y');  // inside the line now: inserted at the cursor
  At(1, 0);
  Type('Q');
  EXPECT_EQ(Line(0), "aQb   xy");
}

TEST_F(TextPaneTest, DeletePastTheLineEndPadsAndJoinsTheNextLine) {
  Make(true);
  Append("ab\rcd\ref");
  At(5, 0);
  Keys(KeyDelete);
  EXPECT_EQ(All(), "ab   cd\ref");
  EXPECT_EQ(pane->cursorColumn, 5);
  EXPECT_EQ(window->verticalBar->maximum, 1);  // the line bar followed the text
}

TEST_F(TextPaneTest, DeleteInsideAndAtTheEnd) {
  Make(true);
  Append("abc\rde");
  At(1, 0);
  Keys(KeyDelete);
  EXPECT_EQ(All(), "ac\rde");
  At(2, 0);
  Keys(KeyDelete);  // at the line's end: removes the break
  EXPECT_EQ(All(), "acde");

  // At the end of the last line there is nothing to remove; the text still counts as
  // changed (the line bar's maximum is set again).
  At(4, 0);
  window->verticalBar->maximum = 99;
  Keys(KeyDelete);
  EXPECT_EQ(All(), "acde");
  EXPECT_EQ(window->verticalBar->maximum, 0);
}

TEST_F(TextPaneTest, EnterPastTheLineEndBreaksAfterTheText) {
  Make(true);
  Append("ab\rcd");
  At(5, 0);
  Keys(KeyReturn);
  EXPECT_EQ(All(), "ab\r\rcd");
  EXPECT_EQ(pane->cursorLine, 1);
  EXPECT_EQ(pane->cursorColumn, 0);
  At(1, 2);
  Keys(KeyReturn);  // inside a line: splits it
  EXPECT_EQ(All(), "ab\r\rc\rd");
}

TEST_F(TextPaneTest, EnterStopsBreakingAtMaxLines) {
  Make(true, 255, 2);
  Append("ab");
  Keys(KeyReturn);
  Keys(KeyReturn);
  EXPECT_EQ(All(), "\rab");
  EXPECT_EQ(pane->cursorLine, 1);
}

TEST_F(TextPaneTest, BackspaceJoinsLinesAndStopsAtTheOrigin) {
  Make(true);
  Append("abc\rde");
  At(0, 1);
  Keys(KeyBackspace);
  EXPECT_EQ(All(), "abcde");
  EXPECT_EQ(pane->cursorLine, 0);
  EXPECT_EQ(pane->cursorColumn, 3);  // where the first line ended
  Keys(KeyBackspace);
  EXPECT_EQ(All(), "abde");
  At(0, 0);
  WatchCursorMoved();
  Keys(KeyBackspace);
  EXPECT_EQ(All(), "abde");
  EXPECT_FALSE(CursorMovedSince());
  At(7, 0);  // beyond the line: the cursor moves, nothing is removed
  Keys(KeyBackspace);
  EXPECT_EQ(All(), "abde");
  EXPECT_EQ(pane->cursorColumn, 6);
}

TEST_F(TextPaneTest, TypingStopsAtLinesOf255Characters) {
  Make(true);
  std::string longLine(255, 'a');
  Append(longLine.c_str());
  At(10, 0);
  Type('b');
  EXPECT_EQ(pane->buffer->LineLength(0), 255);
  EXPECT_EQ(pane->cursorColumn, 11);  // the cursor still moves
}

// ---- what the owning window hears, and in which order

/// A window that logs its pane's three notifications together with the state the pane
/// is in at that moment. A fixed array: a drag reports from inside the GUI pass.
class NotedWindow : public Window {
 public:
  static NotedWindow* Make(View* parent, bool editable) {
    auto* window = ::new (pc::GetMem(sizeof(NotedWindow))) NotedWindow();
    window->InitWindow(parent, 0, 1, 24, 80, "Text"_cp437, true, true, false,
                       &parentStyle->windowEntry, editable, 65535, 255);
    return window;
  }
  void PaneEnterPressed() override { Add('E', pane->buffer->LineCount(), 0); }
  void PaneTextChanged() override { Add('T', verticalBar->maximum, pane->cursorColumn); }
  void PaneCursorMoved(std::int32_t column, std::int32_t line) override { Add('C', column, line); }

  /// "enter(lines 2)", "text(max 1, column 1)", "cursor(2,0)", separated by blanks.
  std::string Log() const {
    std::string out;
    for (int i = 0; i < count; ++i) {
      const Note& n = notes[i];
      if (!out.empty()) out += ' ';
      if (n.kind == 'E') out += "enter(lines " + std::to_string(n.a) + ")";
      if (n.kind == 'T')
        out += "text(max " + std::to_string(n.a) + ", column " + std::to_string(n.b) + ")";
      if (n.kind == 'C') out += "cursor(" + std::to_string(n.a) + "," + std::to_string(n.b) + ")";
    }
    return out;
  }
  void Clear() { count = 0; }

  static inline Style* parentStyle = nullptr;

 protected:
  ~NotedWindow() = default;

 private:
  struct Note {
    char kind;
    std::int32_t a, b;
  };
  void Add(char kind, std::int32_t a, std::int32_t b) {
    if (count < 64) notes[count++] = Note{kind, a, b};
  }
  Note notes[64] = {};
  int count = 0;
};

class TextPaneNotificationTest : public TextPaneTest {
 protected:
  void MakeNoted(bool editable) {
    NotedWindow::parentStyle = style;
    noted = NotedWindow::Make(root, editable);
    window = noted;
    pane = window->pane;
    Focus(pane);
  }
  NotedWindow* noted = nullptr;
};

// Each row tells its window the text change first and the cursor move after it (the
// text notification still sees the old cursor column); Enter is announced before both
// (still two lines).
TEST_F(TextPaneNotificationTest, EachKeyReportsTextThenCursorAndEnterFirst) {
  struct Case {
    const char* name;
    bool editable;
    std::int32_t column, line;
    KeyCode key;
    const char* log;
  } cases[] = {
      {"character", true, 1, 0, 'x', "text(max 1, column 1) cursor(2,0)"},
      {"character read-only", false, 1, 0, 'x', "cursor(2,0)"},
      {"character at column 255", true, 255, 0, 'x', ""},
      {"backspace", true, 1, 1, KeyBackspace, "text(max 1, column 1) cursor(0,1)"},
      {"backspace joining lines", true, 0, 1, KeyBackspace, "text(max 0, column 0) cursor(2,0)"},
      {"backspace read-only", false, 1, 1, KeyBackspace, "cursor(0,1)"},
      {"backspace at the origin", true, 0, 0, KeyBackspace, ""},
      {"backspace beyond the line", true, 4, 0, KeyBackspace, "cursor(3,0)"},
      {"delete", true, 0, 0, KeyDelete, "text(max 1, column 0)"},
      {"delete read-only", false, 0, 0, KeyDelete, ""},
      {"enter", true, 1, 0, KeyReturn, "enter(lines 2) text(max 2, column 1) cursor(0,1)"},
      {"enter read-only", false, 1, 0, KeyReturn, "enter(lines 2) cursor(0,1)"},
      {"right", false, 0, 0, KeyRight, "cursor(1,0)"},
      {"left at 0", false, 0, 0, KeyLeft, ""},
      {"end at the end", false, 2, 0, KeyEnd, "cursor(2,0)"},
      {"home at 0", false, 0, 1, KeyHome, ""},
      {"page up at the top", false, 1, 0, KeyPageUp, "cursor(1,0)"},
      {"page down at the bottom", false, 1, 1, KeyPageDown, "cursor(1,1)"},
      {"insert", true, 1, 0, KeyInsert, ""},
      {"escape", true, 1, 0, KeyEscape, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeNoted(c.editable);
    Append("ab\rcd");
    At(c.column, c.line);
    noted->Clear();
    pane->HandleKey(c.key == 'x' ? CodeOf('x') : c.key);
    EXPECT_EQ(noted->Log(), c.log);
    window->Hide();
  }
}

TEST_F(TextPaneNotificationTest, AppendingReportsTheTextAlone) {
  MakeNoted(false);
  Append("ab\rcd\ref");
  EXPECT_EQ(noted->Log(), "text(max 2, column 0)");
}

// A full buffer drops the change, but the window still hears of a text change and the
// cursor still moves.
TEST_F(TextPaneNotificationTest, AFullBufferStillReportsAndMovesTheCursor) {
  MakeNoted(true);
  ShortString chunk;
  for (int i = 0; i < 63; ++i) chunk.Append("abc\r"_cp437);
  chunk.Append("abc"_cp437);
  ASSERT_EQ(chunk.Length(), 255u);
  for (int i = 0; i < 257; ++i) pane->AppendText(chunk);
  ASSERT_EQ(pane->buffer->length, 65535);
  const std::string before = All();

  At(1, 0);
  noted->Clear();
  Type('x');
  Keys(KeyReturn);
  EXPECT_EQ(All(), before);
  EXPECT_EQ(noted->Log(),
            "text(max 16191, column 1) cursor(2,0) "
            "enter(lines 16192) text(max 16191, column 2) cursor(0,1)");
}

// ---- appending and the bars

TEST_F(TextPaneTest, AppendingNeverMovesTheCursorOrTheView) {
  Make(false);
  for (int i = 0; i < 10; ++i) Append("x\r");
  At(3, 2);
  for (int i = 0; i < 100; ++i) Append("more\r");
  EXPECT_EQ(pane->cursorLine, 2);
  EXPECT_EQ(pane->cursorColumn, 3);
  EXPECT_EQ(pane->firstLine, 0);
  EXPECT_EQ(window->verticalBar->maximum, 110);
}

TEST_F(TextPaneTest, BarValuesMoveTheCursorAndScroll) {
  Make(false);
  for (int i = 0; i < 99; ++i) Append("line\r");
  window->verticalBar->SetValue(50);
  EXPECT_EQ(pane->cursorLine, 50);
  EXPECT_EQ(pane->firstLine, 29);  // the cursor on the bottom row
  window->verticalBar->SetValue(500);
  EXPECT_EQ(pane->cursorLine, 99);
  window->horizontalBar->SetValue(300);
  EXPECT_EQ(pane->cursorColumn, 255);
  EXPECT_EQ(pane->firstColumn, 255 - 77);
}

// ---- drawing

TEST_F(TextPaneTest, DrawsTextAndTheBlinkingCursor) {
  Make(false);
  Append("Hallo\rWelt");
  At(1, 1);
  ASSERT_TRUE(BlinkPhase());
  Redraw();
  EXPECT_EQ(Rect(1, 2, 3, 8), "Hallo   \nWelt    \n        \n");
  EXPECT_EQ(Attrs(1, 2, 2, 3), "1E 1E 1E\n1E 4E 1E\n");  // focused cursor

  Unfocus(pane);
  Redraw();
  EXPECT_EQ(host.AttrAt(2, 3), 0x70);  // unfocused cursor

  // Wait for the blink timer's next expiry: the cursor is off.
  while (BlinkPhase()) Pass();
  EXPECT_EQ(host.AttrAt(2, 3), 0x1E);
}

TEST_F(TextPaneTest, ACursorOutOfViewIsNotDrawn) {
  Make(false);
  for (int i = 0; i < 40; ++i) Append("line\r");
  At(0, 30);
  pane->firstLine = 0;  // as after the window shrank
  Redraw();
  for (int row = 2; row < 24; ++row) ASSERT_NE(host.AttrAt(1, row), 0x4E) << row;
}

TEST_F(TextPaneTest, ChangedPaneStyleShowsAtTheNextRedraw) {
  Make(false);
  Append("Hallo");
  Redraw();
  EXPECT_EQ(host.AttrAt(3, 2), 0x1E);
  style->windowEntry[19] = 0x2F;
  Redraw();
  EXPECT_EQ(host.AttrAt(3, 2), 0x2F);
}

// ---- the pointer

TEST_F(TextPaneTest, DraggingPutsTheCursorAndScrollsOnThePulse) {
  Make(false);
  for (int i = 0; i < 49; ++i) Append("0123456789\r");
  SetRepeatPeriod(0);  // a pulse in every pass
  Mouse(11, 5, 1);     // pane cell (10, 3)
  EXPECT_TRUE(pane->dragging);
  EXPECT_EQ(pane->cursorColumn, 10);
  EXPECT_EQ(pane->cursorLine, 3);

  Mouse(11, 24, 1);  // below the pane
  EXPECT_EQ(pane->firstLine, 1);
  EXPECT_EQ(pane->cursorLine, 22);
  Pass();
  EXPECT_EQ(pane->firstLine, 2);
  EXPECT_EQ(pane->cursorLine, 23);

  Mouse(11, 0, 1);  // above it
  EXPECT_EQ(pane->firstLine, 1);
  EXPECT_EQ(pane->cursorLine, 1);

  Mouse(11, 0, 0);
  EXPECT_FALSE(pane->dragging);
  Mouse(11, 24, 0);  // no button: nothing follows the pointer
  EXPECT_EQ(pane->firstLine, 1);
}

// Left or right of the pane the cursor sits on the edge column, and each repeat pulse
// scrolls one column towards the pointer, never before column 0.
TEST_F(TextPaneTest, DraggingBesideThePaneScrollsTheColumnsOnThePulse) {
  Make(false);
  std::string wide(200, 'x');
  Append(wide.c_str());
  SetRepeatPeriod(0);  // a pulse in every pass
  Mouse(11, 2, 1);     // pane cell (10, 0)
  ASSERT_TRUE(pane->dragging);
  EXPECT_EQ(pane->cursorColumn, 10);

  Mouse(79, 2, 1);  // right of the pane (78 columns): first to the edge
  EXPECT_EQ(pane->firstColumn, 0);
  EXPECT_EQ(pane->cursorColumn, 77);
  Pass();
  EXPECT_EQ(pane->firstColumn, 1);
  EXPECT_EQ(pane->cursorColumn, 78);
  Pass();
  EXPECT_EQ(pane->firstColumn, 2);
  EXPECT_EQ(pane->cursorColumn, 79);

  Mouse(0, 2, 1);  // left of it
  EXPECT_EQ(pane->firstColumn, 1);
  EXPECT_EQ(pane->cursorColumn, 1);
  Pass();
  EXPECT_EQ(pane->firstColumn, 0);
  EXPECT_EQ(pane->cursorColumn, 0);
  Pass();
  EXPECT_EQ(pane->firstColumn, 0);
  EXPECT_EQ(pane->cursorColumn, 0);

  Mouse(79, 2, 1);
  Pass();
  ASSERT_EQ(pane->firstColumn, 1);

  // Without a pulse the cursor goes to the edge and nothing scrolls.
  Mouse(40, 2, 1);
  SetRepeatPeriod(1000);
  Pass();  // the pulse still due
  Mouse(0, 2, 1);
  Pass();
  EXPECT_EQ(pane->firstColumn, 1);
  EXPECT_EQ(pane->cursorColumn, 1);
  Mouse(79, 2, 1);
  Pass();
  EXPECT_EQ(pane->firstColumn, 1);
  EXPECT_EQ(pane->cursorColumn, 78);
}

// A resize leaves the view where it was, even with the cursor now outside it; the next
// key brings the cursor back into view.
TEST_F(TextPaneTest, AResizeKeepsTheScrollPositionUntilTheNextKey) {
  Make(false);
  for (int i = 0; i < 99; ++i) Append("line\r");
  At(0, 40);
  Keys(KeyPageDown);  // the view scrolled down
  const std::int32_t firstLine = pane->firstLine;
  const std::int32_t cursorLine = pane->cursorLine;
  ASSERT_GT(firstLine, 0);
  Resize(window, 10, 80);  // the pane now 8 rows
  Redraw();
  EXPECT_EQ(pane->firstLine, firstLine);
  EXPECT_EQ(pane->cursorLine, cursorLine);
  ASSERT_GT(cursorLine, firstLine + 7);  // below the view
  Key(KeyUp);
  EXPECT_EQ(pane->cursorLine, cursorLine - 1);
  EXPECT_EQ(pane->firstLine, cursorLine - 1 - 7);
}

TEST_F(TextPaneTest, DragPastTheTextEndStopsOnTheLastLine) {
  Make(false);
  Append("a\rb\rc");
  Mouse(3, 15, 1);
  EXPECT_EQ(pane->cursorLine, 2);
  EXPECT_EQ(pane->cursorColumn, 2);
}

TEST_F(TextPaneTest, WithoutABufferThePaneActsAsEmpty) {
  Make(true);
  keptBuffer = pane->buffer;
  pane->buffer = nullptr;
  pane->AppendText("lost"_cp437);
  Type('a');
  Keys(KeyReturn);
  Keys(KeyDelete);
  Keys(KeyBackspace);
  Keys(KeyEnd);
  EXPECT_EQ(pane->cursorColumn, 0);
  EXPECT_EQ(pane->cursorLine, 0);
  Redraw();
  EXPECT_EQ(Text(1, 2, 5), "     ");
}

}  // namespace
