#pragma once
// Moving and resizing views, and the pointer captures that drag them. A capture begun
// on a press moves or resizes its view by the pointer's total travel since the press,
// in every pass that sees a mouse change, until a change reports no button held. While
// a capture step runs the pass adds the capture marker 128 to its buttons.

#include <cstdint>

class View;

inline constexpr std::uint16_t CaptureMarker = 128;

/// ConstrainMove, store, Moved on the whole subtree, redraw; under the GUI lock.
void MoveTo(View* view, std::int16_t x, std::int16_t y);
/// ConstrainSize, store, Resized on the whole subtree, redraw; under the GUI lock.
void Resize(View* view, std::int16_t height, std::int16_t width);
/// Starts a capture unless one (of either kind) is running.
void BeginMoveCapture(View* view);
void BeginResizeCapture(View* view);
/// Clears both captures (InstallGui).
void ClearCaptures();
/// One step of the running capture, after the pass copied a mouse change.
void CaptureStep();
View* MoveCaptureView();
View* ResizeCaptureView();
