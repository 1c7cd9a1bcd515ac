// The machine as a whole: which host stands behind it, power-on reset, the I/O port
// bus, and the device latch that keeps the host's pump out of a device operation.

#include "platform/private/Machine.h"

#include <atomic>

#include "platform/Host.h"
#include "platform/Pc.h"

namespace pc {
namespace machine {
namespace {

std::atomic<Host*> host{nullptr};
std::atomic<bool> latched{false};
std::atomic<bool> pumpWanted{false};
std::atomic<bool> inputHeld{false};

static_assert(std::atomic<bool>::is_always_lock_free, "signal-safe flags must be lock-free");
static_assert(std::atomic<Host*>::is_always_lock_free);

}  // namespace

Host* TheHost() {
  return host.load(std::memory_order_acquire);
}

bool LatchHeld() {
  return latched.load(std::memory_order_acquire);
}

bool TryLatch() {
  // One thread: a handler that comes between the look and the store takes the latch and
  // gives it back before it returns, so the two steps cannot both win.
  if (latched.load(std::memory_order_relaxed)) return false;
  latched.store(true, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

void Unlatch() {
  latched.store(false, std::memory_order_release);
  // Pump work that a signal handler left while the latch was taken. The look first: the
  // exchange is a locked instruction, and this runs at every end of interrupt.
  while (pumpWanted.load(std::memory_order_acquire) &&
         pumpWanted.exchange(false, std::memory_order_acq_rel)) {
    if (!TryLatch()) {
      pumpWanted.store(true, std::memory_order_release);
      return;  // whoever holds it now runs the work when it lets go
    }
    PumpLocked();
    latched.store(false, std::memory_order_release);
  }
  Deliver();
}

void PumpLocked() {
  if (inputHeld.load(std::memory_order_acquire)) return;
  KeyboardPumpLocked();
  MousePumpLocked();
}

void Pump() {
  if (!TryLatch()) {
    pumpWanted.store(true, std::memory_order_release);
    return;
  }
  PumpLocked();
  Unlatch();
}

}  // namespace machine

void AttachHost(Host* newHost) {
  machine::host.store(nullptr, std::memory_order_release);
  machine::latched.store(false, std::memory_order_relaxed);
  machine::pumpWanted.store(false, std::memory_order_relaxed);
  machine::inputHeld.store(false, std::memory_order_relaxed);
  machine::ResetInterrupts();
  machine::ResetTimer();
  machine::ResetKeyboard();
  machine::ResetCrtc();
  machine::ResetVideo();
  machine::ResetBios();
  machine::ResetMouse();
  machine::ResetDos();
  machine::ResetRuntime();
  machine::ResetPace();
  machine::host.store(newHost, std::memory_order_release);
}

Host* CurrentHost() {
  return machine::TheHost();
}

void HoldQueuedInput(bool held) {
  machine::inputHeld.store(held, std::memory_order_release);
}

void ServiceInterrupts() {
  machine::Pump();
  machine::Deliver();
}

// ---------------------------------------------------------------------------------
// The port bus. Ports nobody decodes read as FFh, as an open bus does.

std::uint8_t InPort(std::uint16_t port) {
  switch (port) {
    case port::kPicCommand:
    case port::kPicCommand + 1:
    case machine::kSlavePicCommand:
    case machine::kSlavePicCommand + 1:
      return machine::PicRead(port);
    case port::kTimerChannel0:
    case port::kTimerChannel0 + 1:
    case port::kTimerChannel0 + 2:
    case port::kTimerMode:
      return machine::TimerRead(port);
    case port::kKeyboardData:
    case port::kKeyboardStatus: {
      machine::DeviceLatch latch;
      return machine::KeyboardRead(port);
    }
    case port::kCrtIndex:
    case port::kCrtData:
      return machine::CrtcRead(port);
    default:
      return 0xFF;
  }
}

void OutPort(std::uint16_t port, std::uint8_t value) {
  Host* h = machine::TheHost();
  switch (port) {
    case port::kPicCommand:
    case machine::kSlavePicCommand:
      machine::PicCommand(port == machine::kSlavePicCommand, value);
      if (h != nullptr) h->PortWritten(port, value);
      // An end of interrupt may free a device to present its next byte or report.
      machine::Pump();
      return;
    case port::kTimerChannel0:
    case port::kTimerChannel0 + 1:
    case port::kTimerChannel0 + 2:
    case port::kTimerMode:
      machine::TimerWrite(port, value);
      break;
    case port::kKeyboardData:
    case port::kKeyboardStatus: {
      machine::DeviceLatch latch;
      machine::KeyboardWrite(port, value);
      if (h != nullptr) h->PortWritten(port, value);
      return;
    }
    case port::kCrtIndex:
    case port::kCrtData:
      machine::CrtcWrite(port, value);
      break;
    default:
      break;
  }
  if (h != nullptr) h->PortWritten(port, value);
}

}  // namespace pc
