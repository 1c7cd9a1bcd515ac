#pragma once
// View: the base of every visible object. A rectangle of cells relative to its parent,
// links that make all views one tree, three state flags, and pointer fields that every
// GUI pass fills in.
//
// Order of the walks (see Walks.h), all from the root:
//   pointer walk  topmost first: children from lastChild down to firstChild, then the
//                 view itself, so a view's HandlePointer runs after its descendants';
//   key walk      parent first, then children from firstChild to lastChild;
//   drawing walk  parent first, then children from firstChild to lastChild, so later
//                 children are drawn over earlier ones.
// Children later in the list (towards lastChild) lie above earlier ones. A new view goes
// in at the bottom (firstChild).
//
// Views are created once by the static Init functions (null when memory runs short)
// and live until the program ends; nothing removes them. The tree's links are plain,
// non-owning pointers.

#include <cstdint>

#include "input/KeyCodes.h"

class View {
 public:
  /// A plain view (draws nothing, never takes the pointer), linked in at the bottom of
  /// `parent`'s children. Null when memory for the object cannot be had.
  static View* Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                    std::int16_t width);

  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // ---- The sixteen virtual operations, in slot order. Derived classes append theirs.
  /// 0: drawing walk, with the clip set to the view.
  virtual void Draw();
  /// 1: key walk, for every key taken from the event queue.
  virtual void HandleKey(KeyCode key);
  /// 2: pointer walk, after the pointer fields are filled in; true takes the pointer.
  virtual bool HandlePointer();
  /// 3: asked of the focused view by one that wants the focus on a button press. Base:
  /// true when the previous pass's buttons were 0 or 128 (no button held).
  virtual bool MayYieldFocus(View* requester);
  /// 4: MoveTo, before the new position is stored; may change it.
  virtual void ConstrainMove(std::int16_t& x, std::int16_t& y);
  /// 5: Resize, before the new size is stored; may change it.
  virtual void ConstrainSize(std::int16_t& height, std::int16_t& width);
  /// 6: after Resize, on the resized view and then on its whole subtree.
  virtual void Resized();
  /// 7: after MoveTo, on the moved view and then on its whole subtree.
  virtual void Moved();
  /// 8: Focus, on every ancestor of the newly focused view, innermost first. Base:
  /// requests a redraw, returns its argument.
  virtual View* ChildFocused(View* child);
  /// 9: Focus, on the view that gets the focus (still unfocused). Base: requests a redraw.
  virtual void FocusGained();
  /// 10: called by no part of the system.
  virtual void ReservedHook(std::int32_t value);
  /// 11: Unfocus, on the view losing the focus and then on each ancestor. Base: redraw.
  virtual void FocusPathLost();
  /// 12: Unfocus, on the view losing the focus. Base: requests a redraw.
  virtual void FocusLost();
  /// 13: Init, on the new view's parent and each further ancestor, innermost first.
  virtual void DescendantInserted(View* view);
  /// 14: Hide, after visible was cleared.
  virtual void Hidden();
  /// 15: Show, after visible was set.
  virtual void Shown();

  // ---- Tree operations
  /// Sets visible and calls Shown, if it was hidden. No lock, no redraw.
  void Show();
  /// Clears visible and calls Hidden, if it was visible. No lock, no redraw.
  void Hide();
  /// Moves the view to the top of its parent's children (under the GUI lock).
  void BringToFront();

  // ---- Accessors
  std::int16_t X() const { return x; }
  std::int16_t Y() const { return y; }
  std::int16_t Height() const { return height; }
  std::int16_t Width() const { return width; }
  bool Active() const { return active; }
  bool Focused() const { return focused; }
  /// The parent's height and width (the limits of sizes and positions).
  std::int16_t ParentHeight() const;
  std::int16_t ParentWidth() const;

  // ---- The view record, in this order. Coordinates are relative to the parent.
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t height = 0;
  std::int16_t width = 0;
  View* next = nullptr;        // the sibling directly above (none for the topmost)
  View* prev = nullptr;        // the sibling directly below (none for the bottom-most)
  View* firstChild = nullptr;  // bottom-most child
  View* parent = nullptr;
  View* lastChild = nullptr;   // topmost child
  bool active = false;         // on the focus path
  bool focused = false;        // the focused view
  bool visible = false;        // takes part in the walks, with its subtree
  // Filled in by the pointer walk of every pass that reaches the view:
  bool childHit = false;       // a view of the subtree (not this one) took the pointer
  bool covered = false;        // childHit, or the pointer was taken above this view
  bool pointerInside = false;  // the pointer's cell is in the view's visible part
  std::int16_t pointerX = 0;   // pointer cell in the view's own coordinates
  std::int16_t pointerY = 0;
  std::uint16_t pointerButtons = 0;  // the pass's buttons, plus 128 during a capture

 protected:
  View() = default;
  ~View() = default;  // views are never destroyed
  /// Steps 2 to 8 of Init on an object already obtained: flags, linking at the bottom
  /// of the parent's children (interrupts disabled), rectangle, DescendantInserted.
  void InitView(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                std::int16_t width);

  /// True when the pointer is inside, a button is held, nothing covers it and it is not
  /// focused, and the focus may move here (no view focused, or the focused view's
  /// MayYieldFocus agrees): the common "click to focus" test of the widgets.
  bool WantsFocusOnPress();
};

/// Moves the focus to `view`: Unfocus of the focused view (even this one), FocusGained,
/// then ChildFocused and active on every ancestor. Under the GUI lock.
void Focus(View* view);
/// Takes the focus from `view`: FocusLost, FocusPathLost on it and every ancestor.
void Unfocus(View* view);
/// The focused view, or null.
View* FocusedView();
bool AnyFocused();
