#pragma once
// The terminal's input bytes as events. A pure state machine: bytes and the time they
// arrived go in, keys, characters, mouse reports and terminal replies come out. No file
// descriptors, no clock of its own, so every case can be tested without a terminal.
//
// Understood: UTF-8 text; C0 controls (Enter, Tab, Backspace, Ctrl+letter); ESC + key as
// Alt; CSI and SS3 cursor and function keys with xterm modifiers (`CSI 1;m A`,
// `CSI n;m ~`, the console's `CSI [ A`); the kitty keyboard protocol
// (`CSI code:shifted:base ; mods:event ; text u` and its `CSI 1;mods:event A` forms);
// SGR mouse reports (`CSI < b;x;y M/m`); the replies to the keyboard protocol query
// (`CSI ? flags u`) and to primary device attributes (`CSI ? ... c`); focus in/out.
// Besides these, the key sequences the terminal describes for itself (its terminfo
// entry, given as a table), which take precedence where both know a sequence.
// Everything else is dropped, and the decoder finds its feet again at the next byte
// that cannot continue the sequence.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc::term {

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

/// Mouse button state word (1 left, 2 right, 4 middle) after a report, given the state
/// before it. Presses and releases set and clear buttons; a motion report keeps them,
/// or clears them all when it names no button (making good a missed release). It never
/// sets one, since some terminals name the last button pressed in every motion report.
std::uint16_t MouseButtonsAfter(std::uint16_t held, const InputEvent& report);

/// A key as the terminal describes it: these bytes, which start with ESC, are this key
/// with these modifiers.
struct KeySequence {
  std::string bytes;
  std::uint32_t key = 0;
  std::uint8_t modifiers = 0;
};

class InputDecoder {
 public:
  /// A lone Escape is told from the start of a sequence by this much silence.
  static constexpr std::int64_t kEscapeTimeoutMs = 50;
  /// Longest sequence kept; anything longer is skipped to its end.
  static constexpr std::size_t kMaxSequence = 64;

  /// Decodes `count` bytes that arrived at `nowMs` and appends the events to `out`.
  /// A sequence left unfinished longer than the timeout is settled first.
  void Feed(const std::uint8_t* bytes, std::size_t count, std::int64_t nowMs,
            std::vector<InputEvent>& out);
  /// Settles an unfinished sequence once the timeout has passed: a lone ESC becomes the
  /// Escape key, ESC + one byte becomes Alt + that byte, a longer fragment is dropped.
  void Poll(std::int64_t nowMs, std::vector<InputEvent>& out);
  /// Milliseconds from `nowMs` until Poll has something to settle; -1 when nothing waits.
  std::int64_t MillisecondsUntilTimeout(std::int64_t nowMs) const;
  /// Whether the keyboard protocol is switched on: then every key sequence names a
  /// physical key, even a plain `CSI A` that carries no event type.
  void SetKeyboardProtocol(bool active) { protocolActive_ = active; }
  /// The terminal's own key sequences. Where two give the same bytes the first counts;
  /// sequences that do not start with ESC or are longer than kMaxSequence are left out.
  void SetKeySequences(const std::vector<KeySequence>& sequences);

 private:
  // Described: ESC and bytes outside the CSI and SS3 forms that begin a described key.
  enum class State : std::uint8_t {
    Ground,
    Escape,
    Csi,
    CsiSkip,
    Ss3,
    ConsoleFKey,
    Described,
    Utf8
  };

  void Step(std::uint8_t byte, std::vector<InputEvent>& out);
  void Ground(std::uint8_t byte, std::vector<InputEvent>& out);
  void DispatchCsi(std::uint8_t final, std::vector<InputEvent>& out);
  void DispatchSs3(std::uint8_t final, std::vector<InputEvent>& out);
  void EmitKey(std::uint32_t keyNumber, std::uint8_t modifiers, std::vector<InputEvent>& out);
  void EmitText(std::uint32_t codePoint, std::vector<InputEvent>& out);
  void Settle(std::vector<InputEvent>& out);
  void StartSequence();
  void Remember(std::uint8_t byte);
  bool EmitDescribed(std::vector<InputEvent>& out);
  bool DescribedPrefix() const;
  void GiveUpDescribed(std::vector<InputEvent>& out);

  State state_ = State::Ground;
  bool protocolActive_ = false;
  std::int64_t now_ = 0;
  bool alt_ = false;  // ESC prefix seen: the next key or character has Alt
  std::int64_t sequenceStart_ = 0;
  std::uint8_t sequence_[kMaxSequence] = {};
  std::size_t length_ = 0;
  std::uint32_t codePoint_ = 0;  // UTF-8 in progress
  int utf8Left_ = 0;
  std::uint32_t utf8Min_ = 0;
  std::uint8_t ss3Modifiers_ = 0;
  std::vector<KeySequence> described_;
  // The escape sequence so far, ESC included, to match against described_; a length
  // beyond the buffer means too long to match.
  std::uint8_t raw_[kMaxSequence] = {};
  std::size_t rawLength_ = 0;
};

}  // namespace pc::term
