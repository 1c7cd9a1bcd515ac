#pragma once
// The real program's frames, recorded once per process on the headless machine: the
// screen after the search completes and after each of a few scripted key presses, as the
// terminal host would hand them to its screen writer. For the screen writer's tests and
// benchmarks, and for comparing it with other ways of drawing the same frames.

#include <vector>

#include "hosts/terminal/FrameEncoder.h"

namespace program_frames {

/// A sequence of frames; each one follows the one before it on the screen.
using FrameSequence = std::vector<pc::term::TextFrame>;

struct ProgramFrames {
  /// From the completed report's top, Page Down again and again.
  FrameSequence pageDown;
  /// From where those end, Page Up again and again.
  FrameSequence pageUp;
  /// With the cursor on the pane's last row, Down again and again: one line each.
  FrameSequence lineScroll;
  /// Then Up until the cursor stands on the pane's first row, and Up again and again.
  FrameSequence lineScrollUp;
  /// No key: the pane's cursor blinking on and off.
  FrameSequence blink;
};

/// Records the frames on first use (the program starts once per process).
const ProgramFrames& Recorded();

}  // namespace program_frames
