// The keyboard module: vector 9, the handler table, the event queue and the LEDs.

#include "input/Keyboard.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "input/KeyboardSend.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "views/gui_lock/GuiLock.h"

std::atomic<KeyCode> CurrentKey{0};

namespace {

constexpr std::size_t kTableEntries = 256;
constexpr std::uint8_t kQueueCapacity = 255;

// Changed only with interrupts disabled (inside the keyboard interrupt, or in PopEvent);
// the signal fences keep the compiler from moving the accesses across the interrupt-flag
// calls. The count is atomic because EventCount may read it at any moment.
KeyCode eventQueue[kQueueCapacity];
std::atomic<std::uint8_t> eventCount{0};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

KeyHandler* handlerTable = nullptr;
pc::InterruptHandler savedKeyboardVector = nullptr;
bool installed = false;
bool hookChained = false;
pc::ExitProcedure savedExitProcedure = nullptr;
std::uint8_t ledState = 0;

void KeyboardInterrupt() {
  LockGui();
  const std::uint8_t scan = pc::InPort(pc::port::kKeyboardData);
  // The table may be gone if a handler ended the program; nothing then to dispatch.
  if (handlerTable != nullptr) {
    const KeyHandler handler = handlerTable[scan];
    if (handler != nullptr) handler();
  }
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  UnlockGui();
}

void KeyboardExitProcedure() {
  RemoveKeyboard();
}

// The keyboard controller behind its ports.
struct PortController {
  static std::uint8_t Status() { return pc::InPort(pc::port::kKeyboardStatus); }
  static void Write(std::uint8_t value) { pc::OutPort(pc::port::kKeyboardData, value); }
  static std::uint8_t Read() { return pc::InPort(pc::port::kKeyboardData); }
};

bool SendKeyboardByte(std::uint8_t value) {
  PortController controller;
  return keyboard_send::SendKeyboardByte(controller, value);
}

void SetLedBit(std::uint8_t bit, bool on) {
  const std::uint8_t pattern =
      on ? static_cast<std::uint8_t>(ledState | bit) : static_cast<std::uint8_t>(ledState & ~bit);
  SetKeyboardLeds(pattern);
}

}  // namespace

void InstallKeyboard() {
  // A second install while installed starts over with an empty table but keeps the
  // system's vector: saving our own handler as "the system's" would lose it for good.
  if (installed) {
    for (std::size_t i = 0; i < kTableEntries; ++i) handlerTable[i] = nullptr;
    return;
  }
  auto* table = static_cast<KeyHandler*>(pc::GetMem(kTableEntries * sizeof(KeyHandler)));
  if (table == nullptr) return;  // ReturnNull policy: stay with the system's keyboard
  for (std::size_t i = 0; i < kTableEntries; ++i) table[i] = nullptr;
  handlerTable = table;
  savedKeyboardVector = pc::GetVector(pc::kKeyboardVector);
  pc::SetVector(pc::kKeyboardVector, KeyboardInterrupt);
  installed = true;
  if (!hookChained) {
    savedExitProcedure = pc::GetExitProcedure();
    pc::SetExitProcedure(KeyboardExitProcedure);
    hookChained = true;
  }
}

void RemoveKeyboard() {
  if (!installed) return;
  installed = false;
  pc::SetVector(pc::kKeyboardVector, savedKeyboardVector);
  KeyHandler* table = handlerTable;
  handlerTable = nullptr;
  pc::FreeMem(table, kTableEntries * sizeof(KeyHandler));
  // Our hook leaves the chain here, so a later install has to chain it again.
  pc::SetExitProcedure(savedExitProcedure);
  hookChained = false;
}

void RegisterKeyHandler(std::uint8_t scan, KeyHandler handler) {
  if (handlerTable == nullptr) return;
  handlerTable[scan] = handler;
}

void PushEvent(KeyCode code) {
  const std::uint8_t count = eventCount.load(std::memory_order_relaxed);
  if (count == kQueueCapacity) return;
  eventQueue[count] = code;
  std::atomic_signal_fence(std::memory_order_release);
  eventCount.store(static_cast<std::uint8_t>(count + 1), std::memory_order_relaxed);
}

bool PopEvent() {
  pc::DisableInterrupts();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  bool taken = false;
  const std::uint8_t count = eventCount.load(std::memory_order_relaxed);
  if (count != 0) {
    CurrentKey.store(eventQueue[0], std::memory_order_relaxed);
    const auto left = static_cast<std::uint8_t>(count - 1);
    for (std::uint8_t i = 0; i < left; ++i) eventQueue[i] = eventQueue[i + 1];
    eventCount.store(left, std::memory_order_relaxed);
    taken = true;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pc::EnableInterrupts();
  return taken;
}

std::uint8_t EventCount() {
  return eventCount.load(std::memory_order_relaxed);
}

std::uint8_t LedState() {
  return ledState;
}

bool SetKeyboardLeds(std::uint8_t pattern) {
  ledState = pattern;
  pc::DisableInterrupts();
  bool acknowledged = SendKeyboardByte(pc::port::kKeyboardSetLeds);
  if (acknowledged) acknowledged = SendKeyboardByte(pattern);
  pc::EnableInterrupts();
  return acknowledged;
}

void CapsLockLedOn() {
  SetLedBit(LedCapsLock, true);
}
void CapsLockLedOff() {
  SetLedBit(LedCapsLock, false);
}
void NumLockLedOn() {
  SetLedBit(LedNumLock, true);
}
void NumLockLedOff() {
  SetLedBit(LedNumLock, false);
}
void ScrollLockLedOn() {
  SetLedBit(LedScrollLock, true);
}
void ScrollLockLedOff() {
  SetLedBit(LedScrollLock, false);
}
