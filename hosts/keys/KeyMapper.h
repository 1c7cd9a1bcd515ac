#pragma once
// A graphical host's keys as scan code set 1 bytes for the virtual keyboard.
//
// Physical keys (the default): the host names each key by its position (its USB usage
// number, PhysicalKeys.h), so every press, auto-repeat and release becomes the make or break code
// of the PC key in that place, E0h before the keys of the extended block, the E1h sequence for
// Pause and E0 2A E0 37 / E0 B7 E0 AA for Print Screen. The program's German layout turns them into
// characters, as on a PC with a German keyboard, whatever the desktop's layout.
//
// Characters (for users without a German keyboard): each typed character is played as
// the stroke a German keyboard needs for it, by the key player; keys
// that type nothing (cursor keys, Escape, Return, ...) as that key's stroke.
//
// The host's own combinations never reach the PC: Alt+Return toggles full screen,
// Ctrl+F12 takes a screenshot. Their modifier has gone to the PC already, which is
// harmless; the combination's key itself, its repeats and its release do not.
//
// Ctrl+C plays the Pause key in either mode, as on the terminal.
//
// Pure: no window system, no clock.

#include <bitset>
#include <cstdint>

#include "hosts/keys/KeyPlayer.h"
#include "hosts/keys/PhysicalKeys.h"

namespace pc::keys {

/// What the host does for a key besides sending bytes.
enum class HostAction : std::uint8_t { None, ToggleFullScreen, Screenshot };

struct KeyResult {
  ScanBytes bytes;
  HostAction action = HostAction::None;
};

class KeyMapper {
 public:
  /// A key went down (`repeat`: again by auto-repeat) or came up.
  KeyResult Physical(Usage usage, bool pressed, bool repeat);
  /// The breaks of every key still held, as when the host loses the keyboard.
  ScanBytes ReleaseAll();

  /// Characters mode: one typed character (a Unicode code point).
  ScanBytes Character(char32_t ch);
  /// Characters mode: a key press. Keys that type text give nothing here (their
  /// character comes as text); the others play their stroke, with Ctrl, Alt and Shift
  /// as held. Host combinations as in Physical.
  KeyResult CharactersModeKey(Usage usage, bool pressed, bool repeat);

 private:
  HostAction Combination(Usage usage) const;
  bool Held(Usage usage) const { return held_[static_cast<std::size_t>(usage)]; }

  std::bitset<kUsageCount> held_;       // down, as far as the PC knows
  std::bitset<kUsageCount> swallowed_;  // down as part of a host combination
  KeyPlayer player_;                    // without the keyboard protocol: strokes
};

}  // namespace pc::keys
