// The German layout: scan code set 1 bytes to key codes, with the modifier and lock
// state kept here so that consumers only ever see finished codes.

#include "input/GermanLayout.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "views/gui_lock/GuiLock.h"

namespace {

// Touched only inside the keyboard interrupt (and once by InstallGermanLayout before
// any key is delivered to a handler).
LayoutState state{};

// BIOS flag byte bits that seed the state at start.
constexpr std::uint8_t kBiosRightShift = 0x01;
constexpr std::uint8_t kBiosLeftShift = 0x02;
constexpr std::uint8_t kBiosScrollLock = 0x10;
constexpr std::uint8_t kBiosNumLock = 0x20;
constexpr std::uint8_t kBiosCapsLock = 0x40;

// ---------------------------------------------------------------------------------
// Character keys: one code per make code. Shift (or Caps Lock) beats Alt; a key
// without an Alt code gives its plain code under Alt.

constexpr KeyCode kNoAltCode = -1;

struct CharacterKey {
  std::uint8_t make;
  KeyCode plain, shifted, alt;
};

constexpr CharacterKey kCharacterKeys[] = {
    {0x02, 60, 71, kNoAltCode},    // 1 !
    {0x03, 61, 72, 98},            // 2 " ²
    {0x04, 62, 91, 99},            // 3 § ⁿ
    {0x05, 63, 73, kNoAltCode},    // 4 $
    {0x06, 64, 87, kNoAltCode},    // 5 %
    {0x07, 65, 88, kNoAltCode},    // 6 &
    {0x08, 66, 86, 94},            // 7 / {
    {0x09, 67, 89, 92},            // 8 ( [
    {0x0A, 68, 90, 93},            // 9 ) ]
    {0x0B, 69, 83, 95},            // 0 = }
    {0x0C, 59, 70, 85},            // ß ? backslash
    {0x10, 34, 33, 84},            // q Q @
    {0x11, 46, 45, kNoAltCode},    // w W
    {0x12, 10, 9, kNoAltCode},     // e E
    {0x13, 36, 35, kNoAltCode},    // r R
    {0x14, 40, 39, kNoAltCode},    // t T
    {0x15, 52, 51, kNoAltCode},    // z Z
    {0x16, 42, 41, kNoAltCode},    // u U
    {0x17, 18, 17, kNoAltCode},    // i I
    {0x18, 30, 29, kNoAltCode},    // o O
    {0x19, 32, 31, kNoAltCode},    // p P
    {0x1A, 58, 57, kNoAltCode},    // ü Ü
    {0x1B, 79, 96, 97},            // + * ~
    {0x1E, 2, 1, kNoAltCode},      // a A
    {0x1F, 38, 37, kNoAltCode},    // s S
    {0x20, 8, 7, kNoAltCode},      // d D
    {0x21, 12, 11, kNoAltCode},    // f F
    {0x22, 14, 13, kNoAltCode},    // g G
    {0x23, 16, 15, kNoAltCode},    // h H
    {0x24, 20, 19, kNoAltCode},    // j J
    {0x25, 22, 21, kNoAltCode},    // k K
    {0x26, 24, 23, kNoAltCode},    // l L
    {0x27, 56, 55, kNoAltCode},    // ö Ö
    {0x28, 54, 53, kNoAltCode},    // ä Ä
    {0x2B, 101, 100, kNoAltCode},  // # '
    {0x2C, 50, 49, kNoAltCode},    // y Y
    {0x2D, 48, 47, kNoAltCode},    // x X
    {0x2E, 6, 5, kNoAltCode},      // c C
    {0x2F, 44, 43, kNoAltCode},    // v V
    {0x30, 4, 3, kNoAltCode},      // b B
    {0x31, 28, 27, kNoAltCode},    // n N
    {0x32, 26, 25, kNoAltCode},    // m M
    {0x33, 76, 77, kNoAltCode},    // , ;
    {0x34, 74, 75, kNoAltCode},    // . :
    {0x35, 78, 80, kNoAltCode},    // - _  (also keypad slash, E0 35)
};
constexpr std::size_t kCharacterKeyCount = std::size(kCharacterKeys);

template <std::size_t Index>
void CharacterKeyDown() {
  constexpr CharacterKey key = kCharacterKeys[Index];
  if (state.shiftActive) {
    PushEvent(key.shifted);
  } else if (state.altDown && key.alt != kNoAltCode) {
    PushEvent(key.alt);
  } else {
    PushEvent(key.plain);
  }
}

template <std::size_t... Index>
void RegisterCharacterKeys(std::index_sequence<Index...>) {
  (RegisterKeyHandler(kCharacterKeys[Index].make, &CharacterKeyDown<Index>), ...);
}

// ---------------------------------------------------------------------------------
// Keys that push a fixed code.

template <KeyCode Code>
void PushCode() {
  PushEvent(Code);
}

// The cursor block shares its make codes with the numeric keypad; only the E0h prefix
// tells them apart, so without it the keypad gives nothing whatever Num Lock says.
template <KeyCode Code>
void NavigationKeyDown() {
  if (!state.extendedPrefix) return;
  state.extendedPrefix = false;
  PushEvent(Code);
}

void NavigationKeyUp() {
  state.extendedPrefix = false;
}
void ExtendedPrefixByte() {
  state.extendedPrefix = true;
}

// ---------------------------------------------------------------------------------
// Modifiers. ShiftActive always ends up as CapsLockOn XOR (either Shift held).

void LeftShiftDown() {
  state.shiftActive = !state.capsLockOn;
  state.leftShiftDown = true;
}
void RightShiftDown() {
  state.shiftActive = !state.capsLockOn;
  state.rightShiftDown = true;
}
void LeftShiftUp() {
  if (!state.rightShiftDown) state.shiftActive = state.capsLockOn;
  state.leftShiftDown = false;
}
void RightShiftUp() {
  if (!state.leftShiftDown) state.shiftActive = state.capsLockOn;
  state.rightShiftDown = false;
}
void AltDown() {
  state.altDown = true;
}
void AltUp() {
  state.altDown = false;
}
void CtrlDown() {}

// Lock keys toggle on the first make code only; auto-repeat of a held key does not.
void CapsLockDown() {
  if (state.capsKeyDown) return;
  state.capsKeyDown = true;
  const bool shiftHeld = state.leftShiftDown || state.rightShiftDown;
  if (!state.capsLockOn) {
    state.shiftActive = !shiftHeld;
    state.capsLockOn = true;
    CapsLockLedOn();
  } else {
    state.shiftActive = shiftHeld;
    state.capsLockOn = false;
    CapsLockLedOff();
  }
}
void ToggleLock(bool& keyDown, bool& lockOn, void (*ledOn)(), void (*ledOff)()) {
  if (keyDown) return;
  if (lockOn) {
    ledOff();
  } else {
    ledOn();
  }
  lockOn = !lockOn;
  keyDown = true;
}
void NumLockDown() {
  ToggleLock(state.numKeyDown, state.numLockOn, NumLockLedOn, NumLockLedOff);
}
void ScrollLockDown() {
  ToggleLock(state.scrollKeyDown, state.scrollLockOn, ScrollLockLedOn, ScrollLockLedOff);
}
void CapsLockUp() {
  state.capsKeyDown = false;
}
void NumLockUp() {
  state.numKeyDown = false;
}
void ScrollLockUp() {
  state.scrollKeyDown = false;
}

// Pause ends the program from inside the interrupt. The interrupt is acknowledged here
// because the handler never gets back to do it, and the GUI lock is taken for good so
// that no pass runs while the shutdown hooks give the machine back.
void PauseKey() {
  pc::EnableInterrupts();
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
  LockGui();
  pc::EndProgram(0);
}

struct FixedHandler {
  std::uint8_t scan;
  KeyHandler handler;
};

constexpr FixedHandler kFixedHandlers[] = {
    {0x01, &PushCode<KeyEscape>},
    {0x0E, &PushCode<KeyBackspace>},
    {0x1C, &PushCode<KeyReturn>},
    {0x39, &PushCode<0>},  // space
    {0x1D, &CtrlDown},
    {0x2A, &LeftShiftDown},
    {0x36, &RightShiftDown},
    {0x38, &AltDown},
    {0x3A, &CapsLockDown},
    {0x45, &NumLockDown},
    {0x46, &ScrollLockDown},  // also Ctrl+Break, E0 46
    {0x47, &NavigationKeyDown<KeyHome>},
    {0x48, &NavigationKeyDown<KeyUp>},
    {0x49, &NavigationKeyDown<KeyPageUp>},
    {0x4B, &NavigationKeyDown<KeyLeft>},
    {0x4D, &NavigationKeyDown<KeyRight>},
    {0x4F, &NavigationKeyDown<KeyEnd>},
    {0x50, &NavigationKeyDown<KeyDown>},
    {0x51, &NavigationKeyDown<KeyPageDown>},
    {0x52, &NavigationKeyDown<KeyInsert>},
    {0x53, &NavigationKeyDown<KeyDelete>},
    {0xAA, &LeftShiftUp},
    {0xB6, &RightShiftUp},
    {0xB8, &AltUp},
    {0xBA, &CapsLockUp},
    {0xC5, &NumLockUp},
    {0xC6, &ScrollLockUp},
    // Releasing Home, End, Insert and Delete leaves a pending prefix alone.
    {0xC8, &NavigationKeyUp},
    {0xC9, &NavigationKeyUp},
    {0xCB, &NavigationKeyUp},
    {0xCD, &NavigationKeyUp},
    {0xD0, &NavigationKeyUp},
    {0xD1, &NavigationKeyUp},
    {0xE0, &ExtendedPrefixByte},
    {0xE1, &PauseKey},
};

static_assert(kCharacterKeyCount + std::size(kFixedHandlers) == 80);

}  // namespace

void InstallGermanLayout() {
  const std::uint8_t flags = pc::BiosKeyboardFlags();
  state = LayoutState{};
  state.rightShiftDown = (flags & kBiosRightShift) != 0;
  state.leftShiftDown = (flags & kBiosLeftShift) != 0;
  state.scrollLockOn = (flags & kBiosScrollLock) != 0;
  state.numLockOn = (flags & kBiosNumLock) != 0;
  state.capsLockOn = (flags & kBiosCapsLock) != 0;
  SetKeyboardLeds(0);
  RegisterCharacterKeys(std::make_index_sequence<kCharacterKeyCount>{});
  for (const FixedHandler& entry : kFixedHandlers) RegisterKeyHandler(entry.scan, entry.handler);
}

LayoutState GetLayoutState() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return state;
}
