#include "solver/PacedOutput.h"

#include <cstdint>

#include "platform/Pc.h"
#include "solver/Search.h"

void PacedOutput::Begin() {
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
