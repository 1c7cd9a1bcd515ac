#pragma once
// The interrupt line between the page and the processor, and the processor's clock.
//
// The processor is a worker of its own; the page's main thread queues keyboard bytes and
// mouse reports into the devices' rings and then raises the line: one word in shared
// memory set to 1, and a wake-up for a processor that sleeps on it. The processor takes
// the request at its next check point (a running foreground) or when its wait returns.
//
// Built without check points: a check point inside these would enter itself.

#include <atomic>
#include <cstdint>

namespace pc::browser {

/// The request word. The check points read it on every edge, so it stands alone.
extern std::atomic<std::uint32_t> interruptRequest;

/// From the page: the processor should take the queued input.
void RaiseInterruptRequest();
/// On the processor: whether a request was raised, clearing it.
inline bool TakeInterruptRequest() {
  return interruptRequest.load(std::memory_order_relaxed) != 0 &&
         interruptRequest.exchange(0, std::memory_order_acquire) != 0;
}
/// On the processor: sleeps up to `maxNs` or until a request is raised.
void WaitForRequest(std::int64_t maxNs);
/// The processor's monotonic clock, in nanoseconds.
std::int64_t NowNs();

}  // namespace pc::browser
