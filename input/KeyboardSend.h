#pragma once
// Sending one byte to the keyboard through the controller: up to three attempts, each
// waiting for the input buffer to empty, writing the byte, waiting for the answer and
// reading it. Apart from the ports so that the poll budget can be checked against a
// scripted controller.
//
// The controller type provides Status() (port 64h), Write(byte) and Read() (port 60h).

#include <cstdint>

#include "platform/Pc.h"

namespace keyboard_send {

inline constexpr int kSendAttempts = 3;

/// True when the keyboard answered FAh within three attempts.
template <class Controller>
bool SendKeyboardByte(Controller& controller, std::uint8_t value) {
  // One 16-bit poll counter per byte, shared by every wait and attempt for that byte and
  // never reset in between, so a dead controller costs a bounded time. It starts at 0
  // and is decremented before each further poll: a wait that starts at 0 polls up to
  // 65,536 times, a later one only what is left. A wait that runs out carries on as if
  // its condition held.
  std::uint16_t counter = 0;
  const auto waitFor = [&controller, &counter](std::uint8_t mask, bool set) {
    while (((controller.Status() & mask) != 0) != set) {
      --counter;
      if (counter == 0) return;
    }
  };
  for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
    waitFor(pc::port::kStatusInputFull, false);
    controller.Write(value);
    waitFor(pc::port::kStatusOutputFull, true);
    if (controller.Read() == pc::port::kKeyboardAck) return true;
  }
  return false;
}

}  // namespace keyboard_send
