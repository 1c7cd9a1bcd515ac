// The processor's interrupt flag, the interrupt vector table and the two cascaded 8259
// interrupt controllers (fully nested mode, non-specific end of interrupt).
//
// Delivery may be entered from the foreground (EnableInterrupts, an end of interrupt)
// and, on the terminal host, from a signal handler that interrupts the foreground
// anywhere, also inside Deliver itself. Whoever takes the interrupt flag owns the next
// delivery; everything else only sets request bits, so a request is never lost (the
// owner looks again after giving the flag back) and never delivered twice (a request bit
// is cleared by its one owner).
//
// All of it runs on the main thread (host threads only fill the input rings and signal
// it), so a read-modify-write needs to be atomic only against a handler that may come
// between its read and its write. Where such a handler cannot change the value (the flag
// is owned), or changes it and puts it back before it returns (it took the free flag and
// delivered, or a nested handler set its in-service bit and ended its interrupt), a plain
// load and store will do; only the request bits, which a handler raises and leaves
// raised, take the locked instructions. At thousands of ticks a second they were most of
// a tick's cost. (The timer's request is a word of its own for the same reason.)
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
std::atomic<std::uint16_t> requests{0};  // IRR of both controllers, bit n = IRQ n, but 0
// The timer's request, the one raised thousands of times a second, in a word of its own:
// it is only ever stored (raised by the clock, taken by the owner), never read, changed
// and written back, so it needs no locked instruction.
std::atomic<bool> timerRequest{false};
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

/// The request register.
std::uint16_t Requests() {
  return static_cast<std::uint16_t>(requests.load(std::memory_order_acquire) |
                                    (timerRequest.load(std::memory_order_acquire) ? 1u : 0u));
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

/// The owner's read-modify-write (see the top of the file).
void Or(std::atomic<std::uint16_t>& word, std::uint16_t bits) {
  word.store(static_cast<std::uint16_t>(word.load(std::memory_order_relaxed) | bits),
             std::memory_order_release);
}
void Clear(std::atomic<std::uint16_t>& word, std::uint16_t bits) {
  word.store(static_cast<std::uint16_t>(word.load(std::memory_order_relaxed) & ~bits),
             std::memory_order_release);
}

/// Clears the highest-priority in-service bit among `lines`. A handler that enabled
/// interrupts may have one nest in between; it ends its own before returning.
void EndOfInterrupt(std::uint16_t lines) {
  const std::uint16_t mine =
      static_cast<std::uint16_t>(inService.load(std::memory_order_acquire) & lines);
  if (mine != 0) Clear(inService, static_cast<std::uint16_t>(mine & -mine));
}

}  // namespace

void ResetInterrupts() {
  interruptFlag.store(true);
  requests.store(0);
  timerRequest.store(false);
  inService.store(0);
  running.store(0);
  delivered.store(0);
  handlerDepth.store(0);
  openedLevels.store(0);
  for (auto& v : vectors) v.store(nullptr);
}

void RaiseLine(int line) {
  if (line == kTimerLine) {
    timerRequest.store(true, std::memory_order_release);
  } else {
    requests.fetch_or(Bit(line), std::memory_order_acq_rel);
  }
}

void WithdrawLine(int line) {
  if (line == kTimerLine) {
    timerRequest.store(false, std::memory_order_release);
  } else {
    requests.fetch_and(static_cast<std::uint16_t>(~Bit(line)), std::memory_order_acq_rel);
  }
}

bool LineBusy(int line) {
  return ((Requests() | inService.load(std::memory_order_acquire) |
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
  const std::uint16_t irr = Requests();
  if (portNumber == port::kPicCommand) return static_cast<std::uint8_t>(irr);
  if (portNumber == kSlavePicCommand) return static_cast<std::uint8_t>(irr >> 8);
  return 0;
}

void Deliver() {
  for (;;) {
    if (LatchHeld() || !interruptFlag.load(std::memory_order_acquire)) return;
    if (PickLine(Requests(), inService.load()) < 0) return;
    // Taking the flag: a handler in between that finds it set delivers and sets it again.
    if (!interruptFlag.load(std::memory_order_acquire)) return;
    interruptFlag.store(false, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);

    const int line = PickLine(Requests(), inService.load());
    if (line < 0 || LatchHeld()) {
      // Give the flag back and look again: a request may have come in meanwhile.
      interruptFlag.store(true, std::memory_order_release);
      continue;
    }
    WithdrawLine(line);
    Or(inService,
       line >= 8 ? static_cast<std::uint16_t>(Bit(line) | Bit(kCascadeLine)) : Bit(line));
    delivered.store(delivered.load(std::memory_order_relaxed) + 1, std::memory_order_release);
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
          Clear(running, bit);
        }
      } returning{Bit(line), LevelBit(EnterHandler())};
      Or(running, Bit(line));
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
  return machine::timerRequest.load(std::memory_order_acquire);
}

}  // namespace pc
