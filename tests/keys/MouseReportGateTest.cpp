// The mouse report gate by tables: what goes to the machine at once, what waits until the
// program has seen the change before it, and what a wait merges.

#include "hosts/keys/MouseReportGate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using pc::keys::MouseReport;
using pc::keys::MouseReportGate;

// Reports at pixel column x of row 0: pressed (left), released, moved with buttons.
MouseReport Press(std::uint16_t x, std::uint16_t buttons = 1) {
  return {x, 0, buttons};
}
MouseReport Release(std::uint16_t x) {
  return {x, 0, 0};
}
MouseReport Move(std::uint16_t x, std::uint16_t buttons) {
  return {x, 0, buttons};
}

// One step: a report offered, or the program's count of seen reports grown to `seen`;
// either way the host passes on what may go, and these go.
struct Step {
  enum Kind { Offer, Seen, Full, Room } kind;
  MouseReport report;
  std::uint64_t seen;
  std::vector<MouseReport> go;
};

Step Offer(MouseReport r, std::vector<MouseReport> go) {
  return {Step::Offer, r, 0, std::move(go)};
}
Step Seen(std::uint64_t n, std::vector<MouseReport> go) {
  return {Step::Seen, {}, n, std::move(go)};
}
// The machine's queue has no room (every report is dropped), or has room again.
Step Full() {
  return {Step::Full, {}, 0, {}};
}

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(MouseReportGate, HoldsEachButtonChangeUntilTheOneBeforeIsSeen) {
  const Case cases[] = {
      {"the first change goes at once", {Offer(Press(8), {Press(8)})}},
      {"a quick click: the release waits until the press is seen",
       {Offer(Press(8), {Press(8)}), Offer(Release(8), {}), Seen(0, {}), Seen(1, {Release(8)})}},
      {"a double click stays two clicks",
       {Offer(Press(8), {Press(8)}), Offer(Release(8), {}), Offer(Press(8), {}),
        Offer(Release(8), {}), Seen(1, {Release(8)}), Seen(1, {}), Seen(2, {Press(8)}),
        Seen(3, {Release(8)}), Seen(4, {})}},
      {"moves go straight through",
       {Offer(Move(8, 0), {Move(8, 0)}), Offer(Move(16, 0), {Move(16, 0)})}},
      // A press must be seen where it went down: the moves of a drag begun at once wait
      // for the pass that sees it, merged, then go as they come.
      {"a drag: its moves wait until the press is seen, then go",
       {Offer(Move(4, 0), {Move(4, 0)}), Offer(Press(8), {Press(8)}), Offer(Move(16, 1), {}),
        Offer(Move(24, 1), {}), Seen(2, {Move(24, 1)}), Offer(Move(32, 1), {Move(32, 1)}),
        Offer(Release(32), {Release(32)}), Offer(Move(40, 0), {}), Seen(5, {Move(40, 0)})}},
      // Behind a waiting change, moves wait too; a move takes the place of the move before
      // it, never of the change, which keeps where it came.
      {"moves behind a waiting change wait, merged, and leave it its place",
       {Offer(Press(8), {Press(8)}), Offer(Release(8), {}), Offer(Move(16, 0), {}),
        Offer(Move(24, 0), {}), Seen(1, {Release(8)}), Seen(2, {Move(24, 0)})}},
      {"a waiting press keeps its place while the drag goes on behind it",
       {Offer(Press(8), {Press(8)}), Offer(Release(8), {}), Offer(Press(16), {}),
        Offer(Move(24, 1), {}), Offer(Move(32, 1), {}), Seen(1, {Release(8)}),
        Seen(2, {Press(16)}), Seen(3, {Move(32, 1)})}},
      {"the next change waits behind the moves",
       {Offer(Press(8), {Press(8)}), Offer(Release(8), {}), Offer(Move(16, 0), {}),
        Offer(Press(16), {}), Seen(1, {Release(8)}), Seen(2, {Move(16, 0), Press(16)})}},
      {"another button pressed is a change too",
       {Offer(Press(8, 1), {Press(8, 1)}), Offer(Press(8, 3), {}), Seen(1, {Press(8, 3)})}},
      {"a count seen beyond the change lets it go as well",
       {Offer(Press(8), {Press(8)}), Offer(Release(8), {}), Seen(5, {Release(8)})}},
      // A report the machine had no room for never reached the program: nothing waits for
      // it, and the buttons stay what the program last got.
      {"a report the machine dropped is not waited for",
       {Full(), Offer(Press(8), {}), Step{Step::Room, {}, 0, {}}, Offer(Release(8), {Release(8)}),
        Offer(Press(8), {Press(8)})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MouseReportGate gate;
    std::uint64_t seen = 0;
    std::uint64_t numbered = 0;
    bool full = false;
    std::vector<MouseReport> went;
    const auto queue = [&](const MouseReport& r) -> std::uint64_t {
      if (full) return 0;
      went.push_back(r);
      return ++numbered;
    };
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      switch (step.kind) {
        case Step::Offer:
          gate.Offer(step.report);
          break;
        case Step::Seen:
          seen = step.seen;
          break;
        case Step::Full:
          full = true;
          break;
        case Step::Room:
          full = false;
          break;
      }
      went.clear();
      gate.Pass([&] { return seen; }, queue);
      EXPECT_EQ(went, step.go) << "step " << i;
    }
    EXPECT_FALSE(gate.Holding());
  }
}

// The program sees none of them for a long while: what waits is bounded, and the last
// report offered is what the machine ends with.
TEST(MouseReportGate, AFullWaitKeepsTheNewestState) {
  MouseReportGate gate;
  std::uint64_t numbered = 0;
  std::vector<MouseReport> went;
  const auto queue = [&](const MouseReport& r) {
    went.push_back(r);
    return ++numbered;
  };
  constexpr int kClicks = 100;
  for (int i = 0; i < kClicks; ++i) {
    gate.Offer(Press(static_cast<std::uint16_t>(i)));
    gate.Offer(Release(static_cast<std::uint16_t>(i)));
    gate.Pass([] { return std::uint64_t{0}; }, queue);
  }
  ASSERT_EQ(went.size(), 1u);  // the first press
  // The program sees each report once it is there: one change at a time goes.
  for (int rounds = 0; gate.Holding() && rounds < 1000; ++rounds) {
    const std::size_t before = went.size();
    const std::uint64_t seen = numbered;
    gate.Pass([&] { return seen; }, queue);
    EXPECT_EQ(went.size(), before + 1);
  }
  EXPECT_FALSE(gate.Holding());
  EXPECT_LE(went.size(), MouseReportGate::kCapacity + 1);
  EXPECT_EQ(went.back(), Release(kClicks - 1));
}

}  // namespace
