// The 8042 keyboard controller with the keyboard behind it, wired to IRQ 1.
//
//   Port 60h read   output buffer: a scan code, or the keyboard's answer to a command
//   Port 60h write  a byte for the keyboard (command or command argument)
//   Port 64h read   status: bit 0 (01h) output buffer full, bit 1 (02h) input buffer
//                   full, bit 2 (04h) system flag, bit 4 (10h) keyboard not inhibited
//   Port 64h write  controller commands (accepted and ignored)
//
//   Keyboard commands: EDh set LEDs, answered FAh, then the pattern byte (bit 0 Scroll,
//   bit 1 Num, bit 2 Caps Lock), answered FAh. Every other byte is answered FAh.
//   A byte with bit 7 set where a pattern is expected is taken as a new command, as
//   the keyboard does.
//
// Scan codes from the host are presented one per interrupt: the next one enters the
// output buffer only when the buffer is empty and IRQ 1 for the previous one has been
// delivered and ended, and its handler has returned. Answers to commands enter the buffer without an interrupt; the
// keyboard answers at once, so the input buffer is never seen full.

#include <cstdint>

#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/private/Machine.h"
#include "platform/private/SpscRing.h"

namespace pc {
namespace machine {
namespace {

inline constexpr std::uint8_t kResend = 0xFE;
inline constexpr std::uint8_t kStatusSystemFlag = 0x04;
inline constexpr std::uint8_t kStatusNotInhibited = 0x10;
inline constexpr std::uint8_t kLedBits = 0x07;

SpscRing<std::uint8_t, 4096> queued;

// Controller state; touched only with the device latch held.
struct Controller {
  bool outputFull = false;
  bool outputIsScanCode = false;
  std::uint8_t output = 0;  // read again while the buffer is empty
  bool hasHeld = false;     // a scan code pushed aside by a command's answer
  std::uint8_t held = 0;
  bool expectPattern = false;
  std::uint8_t leds = 0;
  KeyboardReply reply = KeyboardReply::Acknowledge;
};
Controller kbc;

void Answer(std::uint8_t byte) {
  if (kbc.outputFull && kbc.outputIsScanCode && !kbc.hasHeld) {
    // The answer goes first; the scan code waits and gets its interrupt again later.
    kbc.hasHeld = true;
    kbc.held = kbc.output;
    WithdrawLine(kKeyboardLine);
  }
  kbc.output = byte;
  kbc.outputFull = true;
  kbc.outputIsScanCode = false;
}

/// The keyboard's reply to one byte; true when it took the byte.
bool Reply() {
  switch (kbc.reply) {
    case KeyboardReply::Acknowledge:
      Answer(port::kKeyboardAck);
      return true;
    case KeyboardReply::Resend:
      Answer(kResend);
      return false;
    case KeyboardReply::Silent:
      return false;
  }
  return false;
}

}  // namespace

void ResetKeyboard() {
  queued.Clear();
  kbc = Controller{};
}

void SetKeyboardReply(KeyboardReply reply) {
  kbc.reply = reply;
}
std::uint8_t KeyboardLeds() {
  return kbc.leds;
}
bool KeyboardQueueEmpty() {
  return queued.Empty() && !kbc.hasHeld;
}
std::size_t KeyboardQueueRoom() {
  return queued.Free();
}

std::uint8_t KeyboardRead(std::uint16_t portNumber) {
  if (portNumber == port::kKeyboardStatus) {
    return static_cast<std::uint8_t>((kbc.outputFull ? port::kStatusOutputFull : 0) |
                                     kStatusSystemFlag | kStatusNotInhibited);
  }
  const std::uint8_t byte = kbc.output;
  if (kbc.outputFull) {
    kbc.outputFull = false;
    KeyboardPumpLocked();
  }
  return byte;
}

void KeyboardWrite(std::uint16_t portNumber, std::uint8_t value) {
  if (portNumber != port::kKeyboardData) return;
  if (kbc.expectPattern && (value & 0x80) == 0) {
    kbc.expectPattern = false;
    if (Reply()) {
      kbc.leds = static_cast<std::uint8_t>(value & kLedBits);
      if (Host* host = TheHost()) host->LedsChanged(kbc.leds);
    }
    return;
  }
  kbc.expectPattern = false;
  if (Reply() && value == port::kKeyboardSetLeds) kbc.expectPattern = true;
}

void KeyboardPumpLocked() {
  if (kbc.outputFull || LineBusy(kKeyboardLine)) return;
  std::uint8_t byte = 0;
  if (kbc.hasHeld) {
    kbc.hasHeld = false;
    byte = kbc.held;
  } else if (!queued.Pop(byte)) {
    return;
  }
  kbc.output = byte;
  kbc.outputFull = true;
  kbc.outputIsScanCode = true;
  RaiseLine(kKeyboardLine);
}

}  // namespace machine

void QueueKeyboardBytes(const std::uint8_t* bytes, std::size_t count) {
  // All or nothing: a stroke cut short would leave a key held down. The room only grows
  // meanwhile (one producer), so every push below succeeds.
  if (machine::queued.Free() < count) return;
  for (std::size_t i = 0; i < count; ++i) (void)machine::queued.Push(bytes[i]);
}

}  // namespace pc
