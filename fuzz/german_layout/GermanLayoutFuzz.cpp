// The keyboard interrupt with the German layout, on the headless machine, fed any
// scan-code bytes.
//
// Input: the BIOS keyboard flag byte at start, a byte saying how often the queue is
// emptied (every n-th byte, 0: only at the end), then the bytes typed one interrupt
// each.
//
// Checked after every byte: the GUI lock is free again, the queue holds at most 255
// codes, and once Shift and Caps Lock agree they keep agreeing (ShiftActive is Caps
// Lock XOR a Shift key held). Only codes of the scheme come out; the LEDs follow the
// lock states switched since the start; once every modifier is released, keys give their plain
// codes. E1h (the Pause key) ends the program with code 0, and nothing else ends it.

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "hosts/headless/HeadlessHost.h"
#include "input/GermanLayout.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/Host.h"
#include "views/gui_lock/GuiLock.h"

namespace {

using fuzz::Require;

bool InScheme(KeyCode code) {
  if (code >= 0 && code <= 101) return true;
  if (code == KeyEscape || code == KeyReturn || code == KeyBackspace) return true;
  return code >= KeyUp && code <= KeyEnd;
}

bool ShiftAgrees(const LayoutState& s) {
  return s.shiftActive == (s.capsLockOn != (s.leftShiftDown || s.rightShiftDown));
}

void DrainInScheme() {
  while (PopEvent()) Require(InScheme(CurrentKey.load()), "only codes of the scheme");
}

// The install switches the LEDs off whatever the BIOS flags say; a lock's LED follows
// its state from the first time the lock is switched.
struct LocksSwitched {
  bool caps = false, num = false, scroll = false;
};

// Types the bytes; true when the program ended (and it may only end on E1h).
bool TypeUntilEnd(pc::HeadlessHost& host, fuzz::FuzzInput& in, int drainEvery,
                  LocksSwitched& switched) {
  LayoutState last = GetLayoutState();
  bool agreed = ShiftAgrees(last);
  for (int i = 1; !in.Empty(); ++i) {
    const std::uint8_t byte = in.Byte();
    try {
      host.Type({byte});
    } catch (const pc::ProgramEnded& end) {
      Require(byte == 0xE1, "only the Pause key ends the program");
      Require(end.code == 0 && end.message.empty(), "the Pause key ends it with code 0");
      return true;
    }
    Require(byte != 0xE1, "the Pause key ends the program");
    const LayoutState s = GetLayoutState();
    // Caps Lock from the BIOS flags starts with ShiftActive false; the first Shift or
    // Caps Lock event brings the two into step.
    Require(!agreed || ShiftAgrees(s), "ShiftActive is Caps Lock XOR Shift held");
    agreed = agreed || ShiftAgrees(s);
    Require(GuiLock.load() == 0, "the keyboard interrupt gives the GUI lock back");
    Require(EventCount() <= 255, "the queue holds 255 codes at most");
    if (drainEvery > 0 && i % drainEvery == 0) DrainInScheme();
    switched.caps = switched.caps || s.capsLockOn != last.capsLockOn;
    switched.num = switched.num || s.numLockOn != last.numLockOn;
    switched.scroll = switched.scroll || s.scrollLockOn != last.scrollLockOn;
    last = s;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  pc::HeadlessHost host;  // resets every device
  GuiLock.store(0);       // the Pause key of an earlier input took it for good
  while (PopEvent()) {
  }
  pc::SetBiosKeyboardFlags(in.Byte());
  InstallKeyboard();
  InstallGermanLayout();
  const int drainEvery = in.Byte();

  LocksSwitched switched;
  if (TypeUntilEnd(host, in, drainEvery, switched))
    return 0;  // the exit chain removed the keyboard
  DrainInScheme();
  const LayoutState s = GetLayoutState();
  const std::uint8_t leds =
      static_cast<std::uint8_t>((s.capsLockOn && switched.caps ? LedCapsLock : 0) |
                                (s.numLockOn && switched.num ? LedNumLock : 0) |
                                (s.scrollLockOn && switched.scroll ? LedScrollLock : 0));
  Require(LedState() == leds && host.Leds() == leds, "the LEDs follow the lock states");

  // Release every modifier and lock key; switch Caps Lock off if it is on.
  host.Type({0xAA, 0xB6, 0xB8, 0xBA, 0xC5, 0xC6});
  if (GetLayoutState().capsLockOn) host.Type({0x3A, 0xBA});
  const LayoutState released = GetLayoutState();
  Require(!released.shiftActive && !released.altDown && !released.capsLockOn,
          "every modifier can be released");
  host.Type({0x1E, 0x9E, 0x10, 0x90, 0x02, 0x82, 0x0C, 0x8C, 0x1C, 0x9C});
  const KeyCode plain[] = {2, 34, 60, 59, KeyReturn};
  for (const KeyCode code : plain) {
    Require(PopEvent() && CurrentKey.load() == code, "keys give their plain codes again");
  }
  Require(!PopEvent(), "nothing more than the keys typed");
  RemoveKeyboard();
  return 0;
}
