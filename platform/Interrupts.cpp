// The processor's interrupt flag, the interrupt vector table and the two cascaded 8259
// interrupt controllers (fully nested mode, non-specific end of interrupt).
//
// Delivery may be entered from the foreground (EnableInterrupts, an end of interrupt)
// and, on the terminal host, from a signal handler that interrupts the foreground
// anywhere, also inside Deliver itself. Whoever takes the interrupt flag with one atomic
// exchange owns the next delivery; everything else only sets request bits, so a request
// is never lost (the owner looks again after giving the flag back) and never delivered
// twice (a request bit is cleared by its one owner).
//
//   8259 master: IRQ 0 timer, 1 keyboard, 2 cascade (the slave), 3-7 unused
//   8259 slave:  IRQ 8-15, of which 12 is the mouse driver's line
//   Priority: 0 > 1 > (8 > ... > 15) > 3 > ... > 7. A line in service holds back itself
//   and every line of lower priority until its end of interrupt.

#include <array>
#include <atomic>

#include "platform/Pc.h"
#include "platform/private/Machine.h"

namespace pc {
namespace machine {
namespace {

inline constexpr std::uint8_t kMasterVectorBase = 0x08;
inline constexpr std::uint8_t kSlaveVectorBase = 0x70;

std::atomic<bool> interruptFlag{true};
std::atomic<std::uint16_t> requests{0};   // IRR of both controllers, bit n = IRQ n
std::atomic<std::uint16_t> inService{0};  // ISR of both controllers
// Lines whose handler has been entered and has not returned yet. A device waits for its
// handler's return too, not only for the end of interrupt: a handler that enables
// interrupts before its end of interrupt (the LED exchange) would otherwise take the
// next byte nested inside itself, and a run of such bytes would nest without bound.
std::atomic<std::uint16_t> running{0};
std::atomic<std::uint64_t> delivered{0};
std::array<std::atomic<InterruptHandler>, 256> vectors{};
// Handlers entered and not returned, and which of those levels (bit = depth) had the
// host open its interrupt lines when they enabled interrupts.
std::atomic<int> handlerDepth{0};
std::atomic<std::uint32_t> openedLevels{0};

static_assert(std::atomic<InterruptHandler>::is_always_lock_free);
static_assert(std::atomic<std::uint16_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

constexpr std::uint16_t Bit(int line) {
  return static_cast<std::uint16_t>(1u << line);
}

constexpr std::uint8_t VectorOf(int line) {
  return static_cast<std::uint8_t>(line < 8 ? kMasterVectorBase + line
                                            : kSlaveVectorBase + (line - 8));
}

/// The line the controllers would hand the processor now, or -1.
constexpr int PickLine(std::uint16_t irr, std::uint16_t isr) {
  for (int m = 0; m < 8; ++m) {
    if ((isr & Bit(m)) != 0) return -1;  // this and every lower priority wait
    if (m == kCascadeLine) {
      for (int s = 8; s < 16; ++s)
        if ((irr & Bit(s)) != 0) return s;
    } else if ((irr & Bit(m)) != 0) {
      return m;
    }
  }
  return -1;
}

static_assert(PickLine(Bit(0) | Bit(1), 0) == 0);
static_assert(PickLine(Bit(1), Bit(0)) == -1);
static_assert(PickLine(Bit(0), Bit(1)) == 0);
static_assert(PickLine(Bit(12) | Bit(3), 0) == 12);
static_assert(PickLine(Bit(12), Bit(1)) == -1);
static_assert(PickLine(Bit(12), Bit(12) | Bit(2)) == -1);

/// One handler level more; its depth.
int EnterHandler() {
  const int depth = handlerDepth.load(std::memory_order_relaxed) + 1;
  handlerDepth.store(depth, std::memory_order_relaxed);
  return depth;
}

/// The bit that marks a handler level as opened (none past 31 levels, which cannot nest).
constexpr std::uint32_t LevelBit(int depth) {
  return depth > 0 && depth < 32 ? 1u << depth : 0;
}

/// Clears the highest-priority in-service bit among `lines`.
void EndOfInterrupt(std::uint16_t lines) {
  std::uint16_t isr = inService.load(std::memory_order_acquire);
  for (;;) {
    const std::uint16_t mine = static_cast<std::uint16_t>(isr & lines);
    if (mine == 0) return;
    const std::uint16_t lowest = static_cast<std::uint16_t>(mine & -mine);
    if (inService.compare_exchange_weak(isr, static_cast<std::uint16_t>(isr & ~lowest),
                                        std::memory_order_acq_rel))
      return;
  }
}

}  // namespace

void ResetInterrupts() {
  interruptFlag.store(true);
  requests.store(0);
  inService.store(0);
  running.store(0);
  delivered.store(0);
  handlerDepth.store(0);
  openedLevels.store(0);
  for (auto& v : vectors) v.store(nullptr);
}

void RaiseLine(int line) {
  requests.fetch_or(Bit(line), std::memory_order_acq_rel);
}

void WithdrawLine(int line) {
  requests.fetch_and(static_cast<std::uint16_t>(~Bit(line)), std::memory_order_acq_rel);
}

bool LineBusy(int line) {
  return ((requests.load(std::memory_order_acquire) | inService.load(std::memory_order_acquire) |
           running.load(std::memory_order_acquire)) &
          Bit(line)) != 0;
}

void PicCommand(bool slave, std::uint8_t value) {
  // OCW2 with the non-specific EOI bit pattern (001xxxxx); initialisation words and the
  // other commands are accepted and ignored, the controllers stay as the BIOS set them.
  if ((value & 0xE0) != port::kEndOfInterrupt) return;
  EndOfInterrupt(slave ? 0xFF00 : 0x00FF);
}

std::uint8_t PicRead(std::uint16_t portNumber) {
  // Command port: the request register (the read register after power-on); data port:
  // the mask register, which nothing ever sets.
  const std::uint16_t irr = requests.load(std::memory_order_acquire);
  if (portNumber == port::kPicCommand) return static_cast<std::uint8_t>(irr);
  if (portNumber == kSlavePicCommand) return static_cast<std::uint8_t>(irr >> 8);
  return 0;
}

void Deliver() {
  for (;;) {
    if (LatchHeld() || !interruptFlag.load(std::memory_order_acquire)) return;
    if (PickLine(requests.load(), inService.load()) < 0) return;
    if (!interruptFlag.exchange(false, std::memory_order_acq_rel)) return;

    const int line = PickLine(requests.load(), inService.load());
    if (line < 0 || LatchHeld()) {
      // Give the flag back and look again: a request may have come in meanwhile.
      interruptFlag.store(true, std::memory_order_release);
      continue;
    }
    requests.fetch_and(static_cast<std::uint16_t>(~Bit(line)), std::memory_order_acq_rel);
    inService.fetch_or(
        line >= 8 ? static_cast<std::uint16_t>(Bit(line) | Bit(kCascadeLine)) : Bit(line),
        std::memory_order_acq_rel);
    delivered.fetch_add(1, std::memory_order_relaxed);
    {
      // IRET. The flag is clear again before the line is free, so that what its device
      // presents next is delivered by this loop, not nested by a pump in between. Also
      // when a handler ends the program by throwing (the headless host): the line must
      // not stay busy for a test that goes on.
      struct Return {
        std::uint16_t bit;
        std::uint32_t level;
        ~Return() {
          interruptFlag.store(false, std::memory_order_release);
          // One thread: a handler nested in between puts both back before it returns.
          const std::uint32_t opened = openedLevels.load(std::memory_order_relaxed);
          if ((opened & level) != 0) {
            openedLevels.store(opened & ~level, std::memory_order_relaxed);
            if (Host* h = TheHost()) h->CloseInterruptLines();
          }
          handlerDepth.store(handlerDepth.load(std::memory_order_relaxed) - 1,
                             std::memory_order_relaxed);
          running.fetch_and(static_cast<std::uint16_t>(~bit), std::memory_order_acq_rel);
        }
      } returning{Bit(line), LevelBit(EnterHandler())};
      running.fetch_or(Bit(line), std::memory_order_acq_rel);
      if (InterruptHandler handler = vectors[VectorOf(line)].load(std::memory_order_acquire)) {
        handler();
      }
    }
    // Its device may present what waited for the return (the timer has no queue).
    if (line != kTimerLine) Pump();
    // The flag was set when the interrupt was taken.
    interruptFlag.store(true, std::memory_order_release);
  }
}

}  // namespace machine

void DisableInterrupts() {
  machine::interruptFlag.store(false, std::memory_order_release);
}

void EnableInterrupts() {
  machine::interruptFlag.store(true, std::memory_order_release);
  // Inside a handler this is where the PC lets the next interrupt in: a host that shut
  // its lines for the handler opens them now, once per handler.
  const std::uint32_t level =
      machine::LevelBit(machine::handlerDepth.load(std::memory_order_acquire));
  if (level != 0 && (machine::openedLevels.load(std::memory_order_acquire) & level) == 0) {
    if (Host* host = machine::TheHost(); host != nullptr && host->OpenInterruptLines()) {
      machine::openedLevels.store(machine::openedLevels.load(std::memory_order_relaxed) | level,
                                  std::memory_order_relaxed);
    }
  }
  machine::Deliver();
}

bool InterruptsEnabled() {
  return machine::interruptFlag.load(std::memory_order_acquire);
}

void WaitForInterrupt() {
  EnableInterrupts();
  if (Host* host = machine::TheHost()) host->WaitForInterrupt();
  EnableInterrupts();
}

InterruptHandler GetVector(std::uint8_t number) {
  return machine::vectors[number].load(std::memory_order_acquire);
}

void SetVector(std::uint8_t number, InterruptHandler handler) {
  machine::vectors[number].store(handler, std::memory_order_release);
}

std::uint64_t DeliveredInterrupts() {
  return machine::delivered.load(std::memory_order_acquire);
}

bool TimerTickPending() {
  return (machine::requests.load(std::memory_order_acquire) & machine::Bit(machine::kTimerLine)) != 0;
}

}  // namespace pc
