#pragma once
// Where the search sends what it shows: the report text for the solutions window and
// the texts of the progress line. The main procedure forwards the two calls to the
// window's AppendText and the status line's SetText (both take the GUI lock themselves);
// tests record them. Keeping the search on this seam keeps it free of the widgets.

#include "platform/CountedString.h"

class SearchOutput {
 public:
  virtual ~SearchOutput() = default;
  /// One piece of the report, appended to the solutions window.
  virtual void AppendText(const ShortString& text) = 0;
  /// The new text of the progress line.
  virtual void SetText(const ShortString& text) = 0;
};
