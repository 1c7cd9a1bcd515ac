#pragma once
// The search's outputs, passed on unchanged, with the processor told how far the work
// has come at every progress text: the placements done are known exactly there (see
// kPlacementsPerStep), so the machine can keep the search at the pace it was set for.
// While an Escape waits for the search's next pause test, the machine is asked not to
// hold it back: the pause then comes as soon as the search gets there, at any pace.

#include "solver/SearchOutput.h"

class PacedOutput final : public SearchOutput {
 public:
  explicit PacedOutput(SearchOutput* next) : next_(next) {}

  /// The search begins (or begins again): no placements done; the work's guard set.
  void Begin();

  void AppendText(const ShortString& text) override;
  void SetText(const ShortString& text) override;

 private:
  SearchOutput* next_;
};
