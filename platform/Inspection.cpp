// The devices' state for the hosts, read through the wiring between the device files.

#include "platform/Inspection.h"

#include "platform/private/Machine.h"

namespace pc {

void SetKeyboardAnswer(KeyboardAnswer answer) {
  switch (answer) {
    case KeyboardAnswer::Resend:
      machine::SetKeyboardReply(machine::KeyboardReply::Resend);
      return;
    case KeyboardAnswer::Silent:
      machine::SetKeyboardReply(machine::KeyboardReply::Silent);
      return;
    case KeyboardAnswer::Acknowledge:
      // Falls out to the call after the switch, so a value outside the enumeration also ends as
      // Acknowledge.
      break;
  }
  machine::SetKeyboardReply(machine::KeyboardReply::Acknowledge);
}

MouseDriverInfo MouseDriverState() {
  const machine::MouseDriverState s = machine::MouseDriverSnapshot();
  // Filled by position: the order must match the fields of MouseDriverInfo, since swapped 16-bit
  // values would still compile.
  return MouseDriverInfo{s.present, s.minX,    s.maxX, s.minY,      s.maxY,     s.x,
                         s.y,       s.buttons, s.mask, s.procedure, s.mickeysX, s.mickeysY};
}

std::uint8_t KeyboardLeds() {
  // The qualifier is needed: unqualified, the name would find this function itself and recurse
  // without end.
  return machine::KeyboardLeds();
}

std::uint32_t BiosTickCount() {
  return machine::BiosTicks();
}

bool KeyboardBytesWaiting() {
  return !machine::KeyboardQueueEmpty();
}

std::size_t KeyboardQueueRoom() {
  return machine::KeyboardQueueRoom();
}

bool CursorVisible() {
  return machine::CursorVisible();
}

std::uint16_t CursorOffset() {
  // High register times 256 plus low: 01h and 45h give 325, row 4, column 5. Nothing limits it to
  // the 2000 cells shown.
  return machine::CursorOffset();
}

}  // namespace pc
