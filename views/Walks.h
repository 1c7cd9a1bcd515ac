#pragma once
// The three walks of the GUI pass over the view tree; see View.h for their order.

#include "input/KeyCodes.h"

class View;

/// Fills in every reached view's pointer fields and asks it to take the pointer;
/// `coveredFromAbove` tells whether a view above already took it. True when the view or
/// its subtree took the pointer.
bool PointerWalk(View* view, bool coveredFromAbove);
/// Offers the key to every visible view, parent first.
void KeyWalk(View* view, KeyCode key);
/// Draws every visible view into the screen buffer, parents first, through nested clips.
void DrawWalk(View* view);
