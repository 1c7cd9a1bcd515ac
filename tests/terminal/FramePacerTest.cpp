// The display's frame spacing: a burst of changes goes out a frame a spacing, but a key's
// frame at rest goes out at once, also just after a blink's frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hosts/terminal/FramePacer.h"

namespace {

using pc::term::FramePacer;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSpacing = FramePacer::kSpacingNs;

// Frames asked for at these times, each sent as soon as the pacer lets it (a frame asked
// for while one waits joins it): the times they go out.
std::vector<std::int64_t> SendTimes(const std::vector<std::int64_t>& asked) {
  FramePacer pacer;
  std::vector<std::int64_t> sent;
  for (const std::int64_t at : asked) {
    if (!sent.empty() && sent.back() > at) continue;  // still waiting: taken along
    const std::int64_t out = at + pacer.WaitNs(at);
    pacer.Sent(out);
    sent.push_back(out);
  }
  return sent;
}

TEST(FramePacerTest, SpacesBurstsButLetsAFrameAtRestOutAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> asked;
    std::vector<std::int64_t> sent;
  };
  const std::int64_t blink = 215 * kMs;
  const Case cases[] = {
      {"the first frame goes at once", {5 * kMs}, {5 * kMs}},
      {"a key just after a blink's frame goes at once", {blink, blink + 2 * kMs},
       {blink, blink + 2 * kMs}},
      {"blinks and keys far apart all go at once",
       {blink, 2 * blink, 2 * blink + 1 * kMs, 3 * blink},
       {blink, 2 * blink, 2 * blink + 1 * kMs, 3 * blink}},
      {"a burst: one frame at once after quiet, then a spacing apart, the rest taken along",
       {100 * kMs, 100 * kMs + 1, 101 * kMs, 102 * kMs, 103 * kMs, 109 * kMs, 120 * kMs},
       {100 * kMs, 100 * kMs + 1, 100 * kMs + 1 + kSpacing, 100 * kMs + 1 + 2 * kSpacing,
        100 * kMs + 1 + 3 * kSpacing}},
      {"a second key soon after the first waits a spacing",
       {blink, blink + 2 * kMs, blink + 4 * kMs},
       {blink, blink + 2 * kMs, blink + 2 * kMs + kSpacing}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendTimes(c.asked), c.sent) << c.name;
  }
}

// However often frames are asked for, no three go out within one spacing, and a long
// burst comes to no more than a frame a spacing.
TEST(FramePacerTest, ABurstGetsAFrameASpacing) {
  FramePacer pacer;
  std::vector<std::int64_t> sent;
  std::int64_t now = 0;
  for (int i = 0; i < 1000; ++i) {
    now += (i * 7919) % (3 * kMs);  // asked for all the time, at uneven intervals
    now += pacer.WaitNs(now);
    pacer.Sent(now);
    sent.push_back(now);
  }
  for (std::size_t i = 2; i < sent.size(); ++i) {
    ASSERT_GE(sent[i] - sent[i - 2], kSpacing) << "frame " << i;
  }
  EXPECT_GE(sent.back() - sent.front(), static_cast<std::int64_t>(sent.size() - 2) * kSpacing);
}

}  // namespace
