#pragma once
// A test view that records every notification it receives, in order, into one log
// shared by all probes, and can be told to take the pointer, hold back moves and sizes,
// or begin a capture on a press. The log is a fixed array: the probes' operations run
// inside the GUI pass, which must not allocate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "input/Mouse.h"
#include "platform/Runtime.h"
#include "screen/Screen.h"
#include "views/Capture.h"
#include "views/Gui.h"
#include "views/View.h"
#include "views/gui_lock/GuiLock.h"

namespace views_test {

enum class Op {
  Draw,
  Key,
  Pointer,
  MayYield,
  ConstrainMove,
  ConstrainSize,
  Resized,
  Moved,
  ChildFocused,
  FocusGained,
  FocusPathLost,
  FocusLost,
  DescendantInserted,
  Hidden,
  Shown,
};

struct Entry {
  char view;
  Op op;
  std::int32_t a = 0, b = 0;             // the arguments (or the view named by a, for views)
  bool focused = false, active = false;  // the view's flags when called
  bool repeatPulse = false, slowPulse = false;
  std::uint16_t guiLock = 0;  // the GUI lock's count when called
};

struct Log {
  static constexpr int kCapacity = 4096;
  Entry entries[kCapacity];
  int count = 0;

  void Add(const Entry& entry) {
    if (count < kCapacity) entries[count++] = entry;
  }
  void Clear() { count = 0; }

  /// The log as "A.Name(args)" strings, for readable comparisons.
  std::vector<std::string> Lines(bool withArgs = true) const;
  /// Only the entries of one kind, as "A" or "A(args)".
  std::vector<std::string> Of(Op op, bool withArgs = false) const;
};

inline Log theLog;

// Views live until the program ends. A test keeps every view it makes reachable from
// here, as the program keeps them reachable from its root, so the leak checker sees
// only real leaks.
inline View* keptViews[1024];
inline int keptCount = 0;
template <class V>
V* Keep(V* view) {
  if (keptCount < 1024) keptViews[keptCount++] = view;
  return view;
}

inline const char* OpName(Op op) {
  switch (op) {
    case Op::Draw:
      return "Draw";
    case Op::Key:
      return "Key";
    case Op::Pointer:
      return "Pointer";
    case Op::MayYield:
      return "MayYield";
    case Op::ConstrainMove:
      return "ConstrainMove";
    case Op::ConstrainSize:
      return "ConstrainSize";
    case Op::Resized:
      return "Resized";
    case Op::Moved:
      return "Moved";
    case Op::ChildFocused:
      return "ChildFocused";
    case Op::FocusGained:
      return "FocusGained";
    case Op::FocusPathLost:
      return "FocusPathLost";
    case Op::FocusLost:
      return "FocusLost";
    case Op::DescendantInserted:
      return "DescendantInserted";
    case Op::Hidden:
      return "Hidden";
    case Op::Shown:
      return "Shown";
  }
  return "?";
}

inline bool HasArgs(Op op) {
  return op == Op::Key || op == Op::ConstrainMove || op == Op::ConstrainSize ||
         op == Op::ChildFocused || op == Op::DescendantInserted;
}

inline std::string Describe(const Entry& e, bool withName, bool withArgs) {
  std::string s(1, e.view);
  if (withName) s += std::string(".") + OpName(e.op);
  if (withArgs && HasArgs(e.op)) {
    if (e.op == Op::ChildFocused || e.op == Op::DescendantInserted) {
      s += "(" + std::string(1, static_cast<char>(e.a)) + ")";
    } else if (e.op == Op::Key) {
      s += "(" + std::to_string(e.a) + ")";
    } else {
      s += "(" + std::to_string(e.a) + "," + std::to_string(e.b) + ")";
    }
  }
  return s;
}

inline std::vector<std::string> Log::Lines(bool withArgs) const {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(Describe(entries[i], true, withArgs));
  return lines;
}

inline std::vector<std::string> Log::Of(Op op, bool withArgs) const {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i)
    if (entries[i].op == op) lines.push_back(Describe(entries[i], false, withArgs));
  return lines;
}

class Probe : public View {
 public:
  /// A probe named by one character, linked in like any view.
  static Probe* Init(View* parent, char name, std::int16_t x, std::int16_t y, std::int16_t height,
                     std::int16_t width) {
    void* block = pc::GetMem(sizeof(Probe));
    if (block == nullptr) return nullptr;
    Probe* probe = ::new (block) Probe(name);
    probe->InitView(parent, x, y, height, width);
    return Keep(probe);
  }

  // What the probe does besides recording.
  bool takesPointer = false;
  bool yieldsFocus = true;
  bool fillOnDraw = false;     // fills its visible area with its name
  const char* text = nullptr;  // written at (0, 0) when drawing
  bool beginMoveOnPress = false;
  bool beginResizeOnPress = false;
  View* reportInstead = nullptr;  // ChildFocused returns this, when set
  std::int16_t minHeight = INT16_MIN, minWidth = INT16_MIN;
  std::int16_t maxX = INT16_MAX, maxY = INT16_MAX;
  void (*onKey)(Probe&) = nullptr;
  void (*onPointer)(Probe&) = nullptr;

  // The fields the last pointer walk left, as the handler saw them.
  int pointerCalls = 0;
  int drawCalls = 0;

  char Name() const { return name_; }
  bool CallWantsFocusOnPress() { return WantsFocusOnPress(); }

  void Draw() override {
    Record(Op::Draw);
    ++drawCalls;
    if (fillOnDraw) ClearClip(static_cast<std::uint8_t>(name_), 0x07);
    if (text != nullptr) {
      ShortString s;
      for (const char* p = text; *p != 0; ++p) s.Append(static_cast<std::uint8_t>(*p));
      WriteText(0, 0, s, 0x07);
    }
  }
  void HandleKey(KeyCode key) override {
    Record(Op::Key, key);
    if (onKey != nullptr) onKey(*this);
  }
  bool HandlePointer() override {
    Record(Op::Pointer);
    ++pointerCalls;
    if (onPointer != nullptr) onPointer(*this);
    if ((pointerButtons & 127) != 0 && pointerButtons < 128 && pointerInside) {
      if (beginMoveOnPress) BeginMoveCapture(this);
      if (beginResizeOnPress) BeginResizeCapture(this);
    }
    return takesPointer;
  }
  bool MayYieldFocus(View* requester) override {
    Record(Op::MayYield, Tag(requester));
    return yieldsFocus;
  }
  void ConstrainMove(std::int16_t& newX, std::int16_t& newY) override {
    Record(Op::ConstrainMove, newX, newY);
    newX = std::min(newX, maxX);
    newY = std::min(newY, maxY);
  }
  void ConstrainSize(std::int16_t& newHeight, std::int16_t& newWidth) override {
    Record(Op::ConstrainSize, newHeight, newWidth);
    newHeight = std::max(newHeight, minHeight);
    newWidth = std::max(newWidth, minWidth);
  }
  void Resized() override { Record(Op::Resized); }
  void Moved() override { Record(Op::Moved); }
  View* ChildFocused(View* child) override {
    Record(Op::ChildFocused, Tag(child));
    View* reported = View::ChildFocused(child);
    return reportInstead != nullptr ? reportInstead : reported;
  }
  void FocusGained() override {
    Record(Op::FocusGained);
    View::FocusGained();
  }
  void FocusPathLost() override {
    Record(Op::FocusPathLost);
    View::FocusPathLost();
  }
  void FocusLost() override {
    Record(Op::FocusLost);
    View::FocusLost();
  }
  void DescendantInserted(View* view) override { Record(Op::DescendantInserted, Tag(view)); }
  void Hidden() override { Record(Op::Hidden); }
  void Shown() override { Record(Op::Shown); }

 protected:
  explicit Probe(char name) : name_(name) {}
  ~Probe() = default;

 private:
  static std::int32_t Tag(View* view);

  void Record(Op op, std::int32_t a = 0, std::int32_t b = 0) {
    theLog.Add(Entry{name_, op, a, b, focused, active, RepeatPulse(), SlowPulse(), GuiLock.load()});
  }

  char name_;
};

// Probes are the only views the tests create besides plain ones ('.' for those).
inline std::int32_t Probe::Tag(View* view) {
  if (view == nullptr) return '-';
  auto* probe = dynamic_cast<Probe*>(view);
  return probe != nullptr ? probe->name_ : '.';
}

/// The children of `parent` from bottom to top, by their names; also checks that the
/// list reads the same backwards and that every child names its parent.
inline std::string ChildOrder(const View* parent) {
  std::string up;
  const View* last = nullptr;
  for (const View* c = parent->firstChild; c != nullptr; c = c->next) {
    EXPECT_EQ(c->parent, parent);
    EXPECT_EQ(c->prev, last);
    up += static_cast<const Probe*>(c)->Name();
    last = c;
  }
  EXPECT_EQ(parent->lastChild, last);
  std::string down;
  for (const View* c = parent->lastChild; c != nullptr; c = c->prev)
    down.insert(down.begin(), static_cast<const Probe*>(c)->Name());
  EXPECT_EQ(up, down) << "the list reads differently backwards";
  return up;
}

/// A headless machine with a screen. `StartGui` installs and enables the GUI with a pass
/// on every tick, so each Tick() is one pass.
class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScreen(100);
    ASSERT_NE(ScreenBufferCells(), nullptr);
    theLog.Clear();
  }

  void StartGui(View* root) {
    SetMouseArea(80, 25);
    SetRoot(root);
    InstallGui();
    SetPassPeriod(0);
    EnableGui();
  }

  pc::HeadlessHost host;
};

}  // namespace views_test
