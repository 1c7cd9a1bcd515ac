// The few BIOS services the program uses: the power-on handlers on vectors 8 and 9,
// video mode get/set (INT 10h functions 0Fh and 00h), and the keyboard flag byte of the
// BIOS data area (0040:0017h).

#include <atomic>

#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/private/Machine.h"

namespace pc {
namespace machine {
namespace {

inline constexpr std::uint8_t kKeepMemoryBit = 0x80;  // set-mode: do not clear the screen
inline constexpr std::uint8_t kBlank = 0x20;
inline constexpr std::uint8_t kLightGreyOnBlack = 0x07;
inline constexpr std::uint8_t kCursorEnd = 0x0B;

std::atomic<std::uint8_t> keyboardFlags{0};
std::atomic<std::uint32_t> tickCount{0};  // 0040:006Ch

/// INT 08h: counts the time of day and ends the interrupt.
void BiosTimerHandler() {
  tickCount.fetch_add(1, std::memory_order_relaxed);
  OutPort(port::kPicCommand, port::kEndOfInterrupt);
}

/// INT 09h: takes the byte out of the controller. The system's key buffer is not
/// modelled; nothing in the program reads it.
void BiosKeyboardHandler() {
  (void)InPort(port::kKeyboardData);
  OutPort(port::kPicCommand, port::kEndOfInterrupt);
}

}  // namespace

void ResetBios() {
  keyboardFlags.store(0);
  tickCount.store(0);
  SetVector(kTimerVector, &BiosTimerHandler);
  SetVector(kKeyboardVector, &BiosKeyboardHandler);
}

std::uint32_t BiosTicks() {
  return tickCount.load(std::memory_order_relaxed);
}

}  // namespace machine

std::uint8_t BiosGetVideoMode() {
  return machine::VideoMode();
}

void BiosSetVideoMode(std::uint8_t mode) {
  const auto number = static_cast<std::uint8_t>(mode & ~machine::kKeepMemoryBit);
  machine::BeginDisplayChange();
  machine::StoreVideoMode(number);
  if ((mode & machine::kKeepMemoryBit) == 0)
    machine::ClearVideo(machine::kBlank, machine::kLightGreyOnBlack);
  // The BIOS programs the cursor as it does at power-on: an underline in the top left.
  machine::SetCrtcRegister(port::kCrtCursorStart, 0x06);
  machine::SetCrtcRegister(machine::kCursorEnd, 0x07);
  machine::SetCrtcRegister(port::kCrtCursorHigh, 0);
  machine::SetCrtcRegister(port::kCrtCursorLow, 0);
  machine::EndDisplayChange();
  if (Host* host = machine::TheHost()) host->DisplayChanged();
}

std::uint8_t BiosKeyboardFlags() {
  return machine::keyboardFlags.load(std::memory_order_acquire);
}

void SetBiosKeyboardFlags(std::uint8_t flags) {
  machine::keyboardFlags.store(flags, std::memory_order_release);
}

}  // namespace pc
