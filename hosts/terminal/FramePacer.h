#pragma once
// When the display may write its next frame. Changes come in bursts while the search
// runs (a solution is 84 appends, a page scroll rewrites the pane), and a frame for each
// change is not worth its bytes: frames are spaced so that a burst goes out in few of
// them. At rest, though, a key's frame should go out at once even when a blink's frame
// has just gone. So: a frame goes out at least a spacing after the one before it, except
// that a frame that came out of quiet (two spacings or more after its own predecessor)
// may be followed at once, by one frame.
//
// Pure: times are nanoseconds on one monotonic clock.

#include <cstdint>

namespace pc::term {

class FramePacer {
 public:
  static constexpr std::int64_t kSpacingNs = 8'000'000;  // about 120 frames a second

  /// How long from `nowNs` until the next frame may go out; 0 for at once.
  std::int64_t WaitNs(std::int64_t nowNs) const {
    if (lastNs_ - earlierNs_ >= 2 * kSpacingNs) return 0;
    const std::int64_t ready = lastNs_ + kSpacingNs;
    return ready > nowNs ? ready - nowNs : 0;
  }
  /// A frame went out at `nowNs`.
  void Sent(std::int64_t nowNs) {
    earlierNs_ = lastNs_;
    lastNs_ = nowNs;
  }

 private:
  // The last two frames; before any, long ago and far apart.
  std::int64_t lastNs_ = INT64_MIN / 4;
  std::int64_t earlierNs_ = INT64_MIN / 2;
};

}  // namespace pc::term
