#pragma once
// Key events as scan code set 1 bytes for the virtual keyboard.
//
// With the keyboard protocol the terminal reports physical keys going down, repeating
// and coming up, and each becomes its real make or break code (E0h for the keys of the
// extended block, the E1h sequence for Pause). The key is found by its code on the
// standard PC layout, so the program's own German layout sees the key the user's
// finger pressed.
//
// Without it the terminal reports characters and a few named keys. Each is played as
// the presses a German keyboard needs for it (Shift or Alt held around the key), so the
// layout turns it back into the same character; characters the layout lacks give
// nothing. Either way Ctrl+C plays the Pause key, which ends the program.
//
// The player follows the program's Caps Lock through the Caps Lock strokes it plays, as
// the layout counts them, so that text it types keeps its case while the lock is on.

#include <cstdint>

#include "hosts/keys/KeyEvents.h"
#include "hosts/keys/PhysicalKeys.h"

namespace pc::keys {

/// The Pause key: it has no break code and sends this whole sequence on press.
inline constexpr std::uint8_t kPauseSequence[6] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};

/// Set-1 make codes the player uses by name.
namespace scan {
inline constexpr std::uint8_t kExtended = 0xE0;
inline constexpr std::uint8_t kBreak = 0x80;
inline constexpr std::uint8_t kEscape = 0x01;
inline constexpr std::uint8_t kCtrl = 0x1D;
inline constexpr std::uint8_t kLeftShift = 0x2A;
inline constexpr std::uint8_t kAlt = 0x38;
}  // namespace scan

struct ScanBytes {
  static constexpr int kCapacity = 32;
  std::uint8_t bytes[kCapacity] = {};
  int count = 0;
  void Add(std::uint8_t b) {
    if (count < kCapacity) bytes[count++] = b;
  }
};

/// Cursor key strokes a wheel notch plays, as xterm's alternate scroll mode does: the
/// program scrolls with its own keys.
inline constexpr int kWheelStrokes = 3;
/// One wheel notch: Up (or Down) pressed and released kWheelStrokes times, as physical
/// keys, whatever the modifiers held.
ScanBytes WheelNotch(bool up);

/// The key with this key number on the standard PC layout.
PhysicalKey PhysicalKeyFor(std::uint32_t keyNumber);

/// The key and modifiers that type one code page 437 character on the German layout.
struct GermanStroke {
  std::uint8_t make = 0;  // 0: the layout has no key for it
  bool shift = false;
  bool alt = false;
};
GermanStroke GermanStrokeFor(std::uint8_t cp437Code);

class KeyPlayer {
 public:
  /// Whether the terminal speaks the keyboard protocol (its key reports are physical).
  void SetKeyboardProtocol(bool active) { protocol_ = active; }
  bool KeyboardProtocol() const { return protocol_; }

  /// The scan-code bytes for one event (a wheel notch's strokes included); none for
  /// events that are not keys.
  ScanBytes Play(const InputEvent& event);

 private:
  void PlayPhysical(const InputEvent& event, ScanBytes& out) const;
  void PlayLegacy(const InputEvent& event, ScanBytes& out) const;
  void FollowCapsLock(const ScanBytes& played);

  bool protocol_ = false;
  bool capsLockOn_ = false;  // the layout's lock, as the strokes played so far set it
  bool capsKeyDown_ = false;
};

}  // namespace pc::keys
