#include "hosts/browser/InterruptLine.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <cmath>

namespace pc::browser {

std::atomic<std::uint32_t> interruptRequest{0};

static_assert(sizeof(std::atomic<std::uint32_t>) == 4);

void RaiseInterruptRequest() {
  interruptRequest.store(1, std::memory_order_release);
  emscripten_futex_wake(&interruptRequest, 1);
}

void WaitForRequest(std::int64_t maxNs) {
  if (maxNs <= 0) return;
  // Returns at once when the word is no longer 0: a request raised before the wait began
  // is not slept through.
  emscripten_futex_wait(&interruptRequest, 0, static_cast<double>(maxNs) / 1e6);
}

std::int64_t NowNs() {
  return static_cast<std::int64_t>(std::llround(emscripten_get_now() * 1e6));
}

}  // namespace pc::browser
