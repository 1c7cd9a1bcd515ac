#pragma once
// Internal wiring between the device files. Nothing above platform/ includes this.
//
// Every device's state lives on the main thread; the host threads only fill the lock-free
// input rings. Device operations that the host's pump may also touch (keyboard
// controller, mouse driver) hold the device latch: a one-thread try-lock that a signal
// handler finds taken when it interrupts such an operation, in which case the pump and
// the delivery wait until the operation lets the latch go, as an interrupt waits for the
// current instruction to finish.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/Host.h"
#include "platform/Pc.h"

namespace pc::machine {

// ---- host
Host* TheHost();

// ---- device latch (Machine.cpp)
bool TryLatch();
/// Lets the latch go, runs pump work that arrived meanwhile, then delivers.
void Unlatch();

class DeviceLatch {
 public:
  DeviceLatch() : owned_(TryLatch()) {}
  // Letting go delivers what waited, and a handler may end the program from there; the
  // headless host ends it by throwing, which must be allowed to pass.
  ~DeviceLatch() noexcept(false) {
    if (owned_) Unlatch();
  }
  DeviceLatch(const DeviceLatch&) = delete;
  DeviceLatch& operator=(const DeviceLatch&) = delete;
  bool Owned() const { return owned_; }

 private:
  bool owned_;
};

/// Moves queued input into idle devices (latch held).
void PumpLocked();
/// The pump from outside a device operation: takes the latch or leaves the work to the
/// operation holding it.
void Pump();

// ---- interrupt controller (Interrupts.cpp)
inline constexpr int kTimerLine = 0;
inline constexpr int kKeyboardLine = 1;
inline constexpr int kCascadeLine = 2;
inline constexpr int kMouseLine = 12;
inline constexpr std::uint8_t kMouseVector = 0x74;  // IRQ 12 on the slave controller
inline constexpr std::uint16_t kSlavePicCommand = 0xA0;

void ResetInterrupts();
void RaiseLine(int line);
/// Pending or in service: the device must not present its next item yet.
bool LineBusy(int line);
/// Takes back a request that has not been delivered yet.
void WithdrawLine(int line);
void PicCommand(bool slave, std::uint8_t value);
std::uint8_t PicRead(std::uint16_t port);
bool LatchHeld();
/// Delivers what can be delivered now (nothing while the latch is held elsewhere or the
/// interrupt flag is clear).
void Deliver();

// ---- timer (Timer.cpp)
void ResetTimer();
void TimerWrite(std::uint16_t port, std::uint8_t value);
std::uint8_t TimerRead(std::uint16_t port);

// ---- keyboard controller (KeyboardController.cpp)
enum class KeyboardReply { Acknowledge, Resend, Silent };
void ResetKeyboard();
void SetKeyboardReply(KeyboardReply reply);
std::uint8_t KeyboardLeds();
std::uint8_t KeyboardRead(std::uint16_t port);               // latch held
void KeyboardWrite(std::uint16_t port, std::uint8_t value);  // latch held
void KeyboardPumpLocked();
bool KeyboardQueueEmpty();
std::size_t KeyboardQueueRoom();

// ---- CRT controller (Crtc.cpp)
void ResetCrtc();
void CrtcWrite(std::uint16_t port, std::uint8_t value);
std::uint8_t CrtcRead(std::uint16_t port);
std::uint8_t CrtcRegister(std::uint8_t index);
void SetCrtcRegister(std::uint8_t index, std::uint8_t value);
bool CursorVisible();
std::uint16_t CursorOffset();
/// The cursor's first and last scan line (registers 0Ah and 0Bh, bits 4-0).
std::uint8_t CursorStartLine();
std::uint8_t CursorEndLine();

// ---- video memory (Video.cpp)
void ResetVideo();
/// Brackets a change of anything the display snapshot holds; may nest.
void BeginDisplayChange();
void EndDisplayChange();
void ClearVideo(std::uint8_t character, std::uint8_t attribute);
void StoreVideoMode(std::uint8_t mode);
std::uint8_t VideoMode();

// ---- BIOS (Bios.cpp)
void ResetBios();
std::uint32_t BiosTicks();

// ---- mouse driver (MouseDriver.cpp)
void ResetMouse();
void MousePumpLocked();

struct MouseDriverState {
  bool present;
  std::uint16_t minX, maxX, minY, maxY;
  std::uint16_t x, y, buttons;
  std::uint16_t mask;
  MouseEventProcedure procedure;
  std::uint16_t mickeysX, mickeysY;
};
MouseDriverState MouseDriverSnapshot();

// ---- DOS (Dos.cpp)
void ResetDos();

// ---- pace (Pace.cpp)
void ResetPace();

// ---- run-time library (Runtime.cpp)
void ResetRuntime();

}  // namespace pc::machine
