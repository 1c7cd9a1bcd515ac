// Interrupts at check points. The system's code is compiled with
// -fsanitize-coverage=trace-pc-guard, which calls the function below on every edge of
// its control flow; on the PC an interrupt may come between any two instructions, here
// between any two edges. The common case is one load and a branch: no request raised,
// and the clock not yet due a look. Every kEdgesPerLook edges the clock is read.
//
// This file, the clock and the devices are built without check points.

#include <cstdint>

#include "hosts/browser/BrowserClock.h"
#include "hosts/browser/InterruptLine.h"

namespace {

// Edges between two looks at the clock: a look is a call out to the browser. The running
// search passes about 120 million edges a second (measured in Chromium), so a look
// comes every 35 µs or so, a sixth of the GUI's tick period.
constexpr int kEdgesPerLook = 4096;
int edgesLeft = kEdgesPerLook;

}  // namespace

extern "C" {

// The compiler numbers the edges through these guards; nothing here needs the numbers.
void __sanitizer_cov_trace_pc_guard_init(std::uint32_t*, std::uint32_t*) {}

void __sanitizer_cov_trace_pc_guard(std::uint32_t*) {
  if (pc::browser::interruptRequest.load(std::memory_order_relaxed) == 0 && --edgesLeft > 0)
    return;
  edgesLeft = kEdgesPerLook;
  pc::browser::clock::CheckPoint();
}

}  // extern "C"
