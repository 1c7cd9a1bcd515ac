#pragma once
// What a host has to tell the keyboard: keys going down, repeating and coming up,
// characters typed, and the mouse, wheel and focus reports that come the same way. Every host
// produces these (the terminal from its input bytes, the window and the browser from
// their key events), and the key player turns them into scan codes.

#include <cstdint>

namespace pc::keys {

/// Key numbers: Unicode code points for keys that type text, and these for the rest
/// (the keyboard protocol's numbering, so its reports need no translation).
namespace key {
inline constexpr std::uint32_t kEscape = 27;
inline constexpr std::uint32_t kEnter = 13;
inline constexpr std::uint32_t kTab = 9;
inline constexpr std::uint32_t kBackspace = 127;
inline constexpr std::uint32_t kInsert = 57348;
inline constexpr std::uint32_t kDelete = 57349;
inline constexpr std::uint32_t kLeft = 57350;
inline constexpr std::uint32_t kRight = 57351;
inline constexpr std::uint32_t kUp = 57352;
inline constexpr std::uint32_t kDown = 57353;
inline constexpr std::uint32_t kPageUp = 57354;
inline constexpr std::uint32_t kPageDown = 57355;
inline constexpr std::uint32_t kHome = 57356;
inline constexpr std::uint32_t kEnd = 57357;
inline constexpr std::uint32_t kCapsLock = 57358;
inline constexpr std::uint32_t kScrollLock = 57359;
inline constexpr std::uint32_t kNumLock = 57360;
inline constexpr std::uint32_t kPrintScreen = 57361;
inline constexpr std::uint32_t kPause = 57362;
inline constexpr std::uint32_t kMenu = 57363;
inline constexpr std::uint32_t kF1 = 57364;  // F1 + n - 1 for Fn, up to F35
inline constexpr std::uint32_t kF12 = kF1 + 11;
inline constexpr std::uint32_t kKeypad0 = 57399;  // keypad 0 to 9 in order
inline constexpr std::uint32_t kKeypadDecimal = 57409;
inline constexpr std::uint32_t kKeypadDivide = 57410;
inline constexpr std::uint32_t kKeypadMultiply = 57411;
inline constexpr std::uint32_t kKeypadSubtract = 57412;
inline constexpr std::uint32_t kKeypadAdd = 57413;
inline constexpr std::uint32_t kKeypadEnter = 57414;
inline constexpr std::uint32_t kKeypadEqual = 57415;
inline constexpr std::uint32_t kKeypadSeparator = 57416;
inline constexpr std::uint32_t kKeypadLeft = 57417;
inline constexpr std::uint32_t kKeypadRight = 57418;
inline constexpr std::uint32_t kKeypadUp = 57419;
inline constexpr std::uint32_t kKeypadDown = 57420;
inline constexpr std::uint32_t kKeypadPageUp = 57421;
inline constexpr std::uint32_t kKeypadPageDown = 57422;
inline constexpr std::uint32_t kKeypadHome = 57423;
inline constexpr std::uint32_t kKeypadEnd = 57424;
inline constexpr std::uint32_t kKeypadInsert = 57425;
inline constexpr std::uint32_t kKeypadDelete = 57426;
inline constexpr std::uint32_t kKeypadBegin = 57427;
inline constexpr std::uint32_t kLeftShift = 57441;
inline constexpr std::uint32_t kLeftControl = 57442;
inline constexpr std::uint32_t kLeftAlt = 57443;
inline constexpr std::uint32_t kLeftSuper = 57444;
inline constexpr std::uint32_t kRightShift = 57447;
inline constexpr std::uint32_t kRightControl = 57448;
inline constexpr std::uint32_t kRightAlt = 57449;
inline constexpr std::uint32_t kRightSuper = 57450;
inline constexpr std::uint32_t kIsoLevel3Shift = 57453;  // AltGr on many layouts
}  // namespace key

/// Modifier bit values, as the terminal encodes them (its number minus one).
namespace mods {
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kAlt = 2;
inline constexpr std::uint8_t kCtrl = 4;
inline constexpr std::uint8_t kSuper = 8;
inline constexpr std::uint8_t kCapsLock = 64;
inline constexpr std::uint8_t kNumLock = 128;
}  // namespace mods

enum class InputKind : std::uint8_t {
  Key,               // a key (key, modifiers, action; shiftedKey/baseKey from the protocol)
  Text,              // a typed character that came as text (key = code point)
  Mouse,             // an SGR mouse report
  KeyboardFlags,     // reply to the keyboard protocol query (value = its flags)
  DeviceAttributes,  // reply to primary device attributes
  FocusIn,
  FocusOut,
  WheelUp,    // one notch of the mouse wheel, away from the user
  WheelDown,  // one notch towards the user
};

enum class KeyAction : std::uint8_t { Press = 1, Repeat = 2, Release = 3 };
enum class MouseAction : std::uint8_t { Press, Release, Motion };

/// Mouse button numbers in reports: 0 left, 1 middle, 2 right, 3 none.
inline constexpr std::uint8_t kNoButton = 3;

struct InputEvent {
  InputKind kind = InputKind::Key;
  KeyAction action = KeyAction::Press;
  std::uint8_t modifiers = 0;
  /// The key came as a keyboard protocol report (`CSI ... u` or with an event type), so
  /// it names a physical key rather than a character.
  bool protocolReport = false;
  std::uint32_t key = 0;
  std::uint32_t shiftedKey = 0;  // 0 when not reported
  std::uint32_t baseKey = 0;     // the key's code on the standard PC layout; 0 when not reported
  MouseAction mouseAction = MouseAction::Motion;
  std::uint8_t button = kNoButton;
  std::uint16_t column = 0;  // mouse cell, from 0
  std::uint16_t row = 0;
  std::uint32_t value = 0;  // KeyboardFlags

  bool operator==(const InputEvent&) const = default;
};

}  // namespace pc::keys
