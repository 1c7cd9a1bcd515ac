#pragma once
// The search's outputs, passed on unchanged, with the processor told how far the work
// has come at every progress text: the placements done are known exactly there (see
// kPlacementsPerStep), so the machine can keep the search at the pace it was set for.

#include "solver/SearchOutput.h"

class PacedOutput final : public SearchOutput {
 public:
  explicit PacedOutput(SearchOutput* next) : next_(next) {}

  /// The search begins (or begins again): no placements done.
  void Begin();

  void AppendText(const ShortString& text) override;
  void SetText(const ShortString& text) override;

 private:
  SearchOutput* next_;
};
