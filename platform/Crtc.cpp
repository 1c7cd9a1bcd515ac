// The 6845 CRT controller of the colour adapter, as far as the text cursor goes.
//
//   Port 3D4h  index register (which register 3D5h reaches)
//   Port 3D5h  data of the selected register, readable back
//   0Ah cursor start: bits 4-0 first scan line, bits 6-5 blink mode (01 = no cursor,
//       which is the bit value 20h that hides it)
//   0Bh cursor end scan line
//   0Ch/0Dh start address high/low (not modelled beyond storage)
//   0Eh/0Fh cursor location high/low: cell = row x 80 + column

#include <array>
#include <atomic>

#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/private/Machine.h"

namespace pc {
namespace machine {
namespace {

inline constexpr int kRegisterCount = 18;
inline constexpr std::uint8_t kCursorEnd = 0x0B;
inline constexpr std::uint8_t kScanLineMask = 0x1F;
inline constexpr std::uint8_t kPowerOnCursorStart = 0x06;  // lines 6-7 of 8: the underline
inline constexpr std::uint8_t kPowerOnCursorEnd = 0x07;

std::atomic<std::uint8_t> selected{0};
std::array<std::atomic<std::uint8_t>, kRegisterCount> registers{};

bool AffectsDisplay(std::uint8_t index) {
  return index == port::kCrtCursorStart || index == kCursorEnd ||
         index == port::kCrtCursorHigh || index == port::kCrtCursorLow;
}

}  // namespace

void ResetCrtc() {
  selected.store(0);
  for (auto& r : registers) r.store(0);
  registers[port::kCrtCursorStart].store(kPowerOnCursorStart);
  registers[kCursorEnd].store(kPowerOnCursorEnd);
}

std::uint8_t CrtcRegister(std::uint8_t index) {
  return index < kRegisterCount ? registers[index].load(std::memory_order_acquire) : 0;
}

void SetCrtcRegister(std::uint8_t index, std::uint8_t value) {
  if (index >= kRegisterCount) return;
  if (!AffectsDisplay(index)) {
    registers[index].store(value, std::memory_order_release);
    return;
  }
  BeginDisplayChange();
  registers[index].store(value, std::memory_order_relaxed);
  EndDisplayChange();
  if (Host* host = TheHost()) host->DisplayChanged();
}

void CrtcWrite(std::uint16_t portNumber, std::uint8_t value) {
  if (portNumber == port::kCrtIndex) {
    selected.store(value, std::memory_order_release);
  } else {
    SetCrtcRegister(selected.load(std::memory_order_acquire), value);
  }
}

std::uint8_t CrtcRead(std::uint16_t portNumber) {
  if (portNumber == port::kCrtIndex) return selected.load(std::memory_order_acquire);
  return CrtcRegister(selected.load(std::memory_order_acquire));
}

bool CursorVisible() {
  return (registers[port::kCrtCursorStart].load(std::memory_order_relaxed) & port::kCursorOffBit) ==
         0;
}

std::uint8_t CursorStartLine() {
  return registers[port::kCrtCursorStart].load(std::memory_order_relaxed) & kScanLineMask;
}

std::uint8_t CursorEndLine() {
  return registers[kCursorEnd].load(std::memory_order_relaxed) & kScanLineMask;
}

std::uint16_t CursorOffset() {
  return static_cast<std::uint16_t>(registers[port::kCrtCursorHigh].load(std::memory_order_relaxed)
                                        << 8 |
                                    registers[port::kCrtCursorLow].load(std::memory_order_relaxed));
}

}  // namespace machine
}  // namespace pc
