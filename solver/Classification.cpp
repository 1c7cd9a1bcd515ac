/*
 * Sorts solutions into new ones and images of earlier ones. ClassifySolution transforms the stored
 * placements, not the current one, and compares each image with CurrentPlacement; without a match
 * the solution goes to the head of the linked list. Node numbers are not stored but follow from
 * list position, so list and count have to change together.
 */
#include "solver/Classification.h"

#include "platform/Cp437.h"
#include "platform/Runtime.h"
#include "solver/Search.h"
#include "text/NumberToText.h"
#include "views/gui_lock/GuiLock.h"

FundamentalNode* FundamentalList = nullptr;
std::uint16_t FundamentalListCount = 0;
ShortString SymmetryText;

bool SamePlacement(const Placement& a, const Placement& b) {
  for (std::size_t r = 0; r < a.size(); ++r)
    if (a[r] != b[r]) return false;
  return true;
}

void FlipRows(const Placement& source, Placement& destination) {
  const Placement s = source;
  for (std::size_t r = 0; r < 8; ++r) destination[7 - r] = s[r];
}

void FlipColumns(const Placement& source, Placement& destination) {
  const Placement s = source;
  for (std::size_t r = 0; r < 8; ++r) destination[r] = static_cast<std::uint8_t>(7 - s[r]);
}

void RotateQuarter(const Placement& source, Placement& destination) {
  // The copy lets ClassifySolution rotate in place; a source with eight different columns fills
  // all eight elements.
  const Placement s = source;
  for (std::size_t r = 0; r < 8; ++r)
    if (s[r] < 8) destination[s[r]] = static_cast<std::uint8_t>(7 - r);
}

namespace {

void Record(const ShortString& label, std::uint16_t number) {
  // Label "*V" with number 3 adds "*V3*".
  SymmetryText += label;
  SymmetryText += NumberToText(10, number);
  SymmetryText += "*"_cp437;
}

}  // namespace

bool ClassifySolution() {
  SymmetryText.Clear();
  bool isNew = true;
  std::uint16_t n = static_cast<std::uint16_t>(FundamentalListCount + 1);
  for (const FundamentalNode* node = FundamentalList; node != nullptr; node = node->next) {
    // With three nodes stored, n starts at 4, so the head gets number 3 and the last node 1.
    --n;
    Placement t = node->placement;
    Placement u;
    // All seven tests run for every node: a symmetric fundamental solution matches twice.
    const auto test = [&](const Placement& image, const ShortString& label) {
      if (SamePlacement(image, CurrentPlacement)) {
        Record(label, n);
        isNew = false;
      }
    };
    FlipRows(t, u);
    test(u, "*V"_cp437);
    FlipColumns(u, u);
    test(u, "*HV"_cp437);
    FlipColumns(t, u);
    test(u, "*H"_cp437);
    // From here t holds the rotated placement, so the three unrotated images must be tested before
    // this step.
    RotateQuarter(t, t);
    test(t, "*R"_cp437);
    FlipRows(t, u);
    test(u, "*RV"_cp437);
    FlipColumns(u, u);
    test(u, "*RHV"_cp437);
    FlipColumns(t, u);
    test(u, "*RH"_cp437);
  }
  if (!isNew) return false;

  // The GUI pass must not run while the heap changes.
  LockGui();
  auto* node = pc::New<FundamentalNode>();
  if (node == nullptr) {
    // Ends the program with the lock held, so no pass runs again.
    pc::RunError(pc::kHeapOverflowCode, pc::kHeapOverflowMessage);
  }
  UnlockGui();
  node->placement = CurrentPlacement;
  node->next = FundamentalList;
  FundamentalList = node;
  ++FundamentalListCount;
  return true;
}

void ForgetFundamentals() {
  LockGui();
  while (FundamentalList != nullptr) {
    // The link has to be read before Dispose gives the node back.
    FundamentalNode* next = FundamentalList->next;
    pc::Dispose(FundamentalList);
    FundamentalList = next;
  }
  UnlockGui();
  FundamentalListCount = 0;
  SymmetryText.Clear();
}
