/*
 * Checks the board transforms on their own, then the classifier that uses stored solutions to
 * recognise mirrored or turned ones. A placement holds the queen's column for each row. The
 * classifier tests put a placement into the global CurrentPlacement and call ClassifySolution,
 * which returns true when it stored a new solution and false when it found an image of a stored
 * one. The outcome is read from the globals SymmetryText, FundamentalList, FundamentalListCount
 * and GuiLock, so each such test resets the search first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Runtime.h"
#include "solver/Classification.h"
#include "solver/Search.h"
#include "tests/solver/Recorder.h"
#include "views/gui_lock/GuiLock.h"

namespace {

using solver_test::Bytes;

using Transform = void (*)(const Placement&, Placement&);

// One transform with an independent statement of its effect. Both functions take the full square
// because a rotation mixes the coordinates: the new row comes from the old column.
struct Named {
  const char* name;
  Transform transform;
  int order;                 // applications that give back the start
  int (*row)(int r, int c);  // where the queen at (r, c) goes
  int (*column)(int r, int c);
};
const Named kTransforms[] = {
    {"FlipRows", FlipRows, 2, [](int r, int) { return 7 - r; }, [](int, int c) { return c; }},
    {"FlipColumns", FlipColumns, 2, [](int r, int) { return r; }, [](int, int c) { return 7 - c; }},
    {"RotateQuarter", RotateQuarter, 4, [](int, int c) { return c; },
     [](int r, int) { return 7 - r; }},
};

// Takes its argument by value, since sorting destroys the order.
bool IsPermutation(Placement p) {
  std::sort(p.begin(), p.end());
  return p == Placement{0, 1, 2, 3, 4, 5, 6, 7};
}

TEST(Transforms, WorkInPlaceAsOnACopyAndMoveEveryQueenWhereTheyShould) {
  for (const Named& t : kTransforms) {
    SCOPED_TRACE(t.name);
    // Must start sorted: next_permutation stops after the last arrangement, so only this start
    // visits all 40,320.
    Placement p = {0, 1, 2, 3, 4, 5, 6, 7};
    do {
      Placement copy{};
      t.transform(p, copy);
      Placement inPlace = p;
      // Source and destination are the same object here, so a transform that overwrites a row
      // before reading it would differ from the copy.
      t.transform(inPlace, inPlace);
      ASSERT_EQ(inPlace, copy) << testing::PrintToString(p);
      ASSERT_TRUE(IsPermutation(copy));
      // For the quarter turn, a queen at (0, 3) must land in row 3, column 7.
      for (int r = 0; r < 8; ++r) ASSERT_EQ(copy[t.row(r, p[r])], t.column(r, p[r]));

      Placement back = p;
      for (int k = 0; k < t.order; ++k) t.transform(back, back);
      ASSERT_EQ(back, p);
    } while (std::next_permutation(p.begin(), p.end()));
  }
}

TEST(Transforms, RotationIgnoresColumnsOffTheBoard) {
  const Placement source = {0, 9, 2, 255, 4, 5, 6, 7};
  Placement destination = {1, 1, 1, 1, 1, 1, 1, 1};
  RotateQuarter(source, destination);
  // Rows 1 and 3 hold 9 and 255 and are skipped, so destination rows 1 and 3 keep their old 1. The
  // 1 in row 6 is written: the queen at (6, 6) goes to column 7 - 6.
  EXPECT_EQ(destination, (Placement{7, 1, 5, 1, 3, 2, 1, 0}));
}

TEST(Transforms, SamePlacementComparesAllEightElements) {
  const Placement a = {3, 1, 6, 2, 5, 7, 4, 0};
  for (int i = 0; i < 8; ++i) {
    Placement b = a;
    // Flipping the lowest bit changes just this element and keeps it within 0 to 7.
    b[i] ^= 1;
    EXPECT_FALSE(SamePlacement(a, b)) << i;
  }
  // Without an equal pair, a comparison that always said no would pass the loop.
  EXPECT_TRUE(SamePlacement(a, Placement{3, 1, 6, 2, 5, 7, 4, 0}));
}

class Classification : public testing::Test {
 protected:
  void SetUp() override { ResetSearch(); }
};

TEST_F(Classification, StoresASolutionWhenTheListIsEmpty) {
  const Placement first = {3, 1, 6, 2, 5, 7, 4, 0};
  CurrentPlacement = first;
  // Stale text, to show that a stored solution leaves the text empty.
  SymmetryText = ShortString(reinterpret_cast<const std::uint8_t*>("old"), 3);
  EXPECT_TRUE(ClassifySolution());
  EXPECT_TRUE(SymmetryText.Empty());
  ASSERT_NE(FundamentalList, nullptr);
  EXPECT_EQ(FundamentalList->placement, first);
  EXPECT_EQ(FundamentalList->next, nullptr);
  EXPECT_EQ(FundamentalListCount, 1);
  EXPECT_EQ(GuiLock.load(), 0);
}

TEST_F(Classification, NamesEveryImageOfAStoredSolution) {
  const Placement first = {3, 1, 6, 2, 5, 7, 4, 0};
  CurrentPlacement = first;
  ASSERT_TRUE(ClassifySolution());
  const struct {
    Transform a, b;  // b after a (null: none)
    const char* text;
  } images[] = {
      {FlipRows, nullptr, "*V1*"},        {FlipRows, FlipColumns, "*HV1*"},
      {FlipColumns, nullptr, "*H1*"},     {RotateQuarter, nullptr, "*R1*"},
      {RotateQuarter, FlipRows, "*RV1*"},
  };
  for (const auto& image : images) {
    Placement p{};
    image.a(first, p);
    // Works in place, so the second transform acts on the result of the first.
    if (image.b != nullptr) image.b(p, p);
    CurrentPlacement = p;
    EXPECT_FALSE(ClassifySolution()) << image.text;
    EXPECT_EQ(Bytes(SymmetryText), image.text);
  }
  // Images are not stored, so each one above was compared with the same single node, hence the 1
  // in every text.
  EXPECT_EQ(FundamentalListCount, 1);
}

TEST_F(Classification, NumbersTheMatchesFromTheNewestNodeDown) {
  // Two stored solutions that are not images of each other.
  const Placement a = {3, 1, 6, 2, 5, 7, 4, 0};
  const Placement b = {4, 1, 3, 6, 2, 7, 5, 0};
  CurrentPlacement = a;
  ASSERT_TRUE(ClassifySolution());
  CurrentPlacement = b;
  ASSERT_TRUE(ClassifySolution());
  ASSERT_EQ(FundamentalListCount, 2);
  // New nodes go in at the head, so the list runs from newest to oldest.
  EXPECT_EQ(FundamentalList->placement, b);
  EXPECT_EQ(FundamentalList->next->placement, a);

  Placement p{};
  FlipColumns(a, p);
  CurrentPlacement = p;
  EXPECT_FALSE(ClassifySolution());
  // The number is the order of storing, not the distance from the head: a, stored first, is 1
  // although it is now second in the list.
  EXPECT_EQ(Bytes(SymmetryText), "*H1*");
  FlipColumns(b, p);
  CurrentPlacement = p;
  EXPECT_FALSE(ClassifySolution());
  EXPECT_EQ(Bytes(SymmetryText), "*H2*");
}

TEST_F(Classification, CutsTheSymmetryTextAt255Characters) {
  // The identity is never tried, so the same solution classified again is stored
  // again; its quarter turn then matches every copy, newest first.
  const Placement first = {3, 1, 6, 2, 5, 7, 4, 0};
  CurrentPlacement = first;
  for (int k = 1; k <= 60; ++k) ASSERT_TRUE(ClassifySolution()) << k;
  std::string all;
  // Numbers 60 to 10 give 51 pieces of 5 characters, exactly 255, so the cut falls right after
  // "*R10*" and the 36 characters for 9 to 1 are lost.
  for (int k = 60; k >= 1; --k) all += "*R" + std::to_string(k) + "*";
  ASSERT_GT(all.size(), 255u);
  RotateQuarter(first, CurrentPlacement);
  EXPECT_FALSE(ClassifySolution());
  EXPECT_EQ(Bytes(SymmetryText), all.substr(0, 255));
}

TEST_F(Classification, RunningOutOfMemoryForANodeEndsTheProgramWithTheLockHeld) {
  pc::HeadlessHost host;
  pc::SetHeapErrorHook([](std::size_t) { return pc::HeapFailure::ReturnNull; });
  // Set only after the reset in SetUp and the host's construction, so that the allocation to fail
  // is the one for the node.
  pc::SetHeapLimit(0);
  CurrentPlacement = {3, 1, 6, 2, 5, 7, 4, 0};
  try {
    ClassifySolution();
    ADD_FAILURE() << "the program went on without the node";
  } catch (const pc::ProgramEnded& end) {
    // The end of the program arrives as an exception, which lets the test look at the globals
    // afterwards.
    EXPECT_EQ(end.code, pc::kHeapOverflowCode);
    EXPECT_FALSE(end.message.empty());
  }
  // No GUI pass may run again, and nothing half-made was linked in.
  EXPECT_EQ(GuiLock.load(), 1);
  EXPECT_EQ(FundamentalList, nullptr);
  EXPECT_EQ(FundamentalListCount, 0);
}

}  // namespace
