#include "solver/PacedOutput.h"

#include <cstdint>

#include "platform/Pc.h"
#include "solver/Search.h"

namespace {

// An Escape the search has not yet come to waits for the foreground: held back, it would
// take as long to pause as the placements to the next permutation take at the pace
// (days at a pace of one a second, from the start).
bool NoPauseWaiting() {
  return !PauseRequested();
}

}  // namespace

void PacedOutput::Begin() {
  pc::SetWorkGuard(NoPauseWaiting);
  pc::ReportWork(0);
}

void PacedOutput::AppendText(const ShortString& text) {
  next_->AppendText(text);
}

void PacedOutput::SetText(const ShortString& text) {
  next_->SetText(text);
  // A pause text repeats the step's count, which tells the machine nothing new.
  if (Progress == kSearchComplete) {
    pc::EndWork();
  } else {
    pc::ReportWork(static_cast<std::uint64_t>(Progress) * kPlacementsPerStep);
  }
}
