#pragma once
// The terminal's input bytes as events. A pure state machine: bytes and the time they
// arrived go in, keys, characters, mouse reports and terminal replies come out. No file
// descriptors, no clock of its own, so every case can be tested without a terminal.
//
// Understood: UTF-8 text; C0 controls (Enter, Tab, Backspace, Ctrl+letter); ESC + key as
// Alt; CSI and SS3 cursor and function keys with xterm modifiers (`CSI 1;m A`,
// `CSI n;m ~`, the console's `CSI [ A`); the kitty keyboard protocol
// (`CSI code:shifted:base ; mods:event ; text u` and its `CSI 1;mods:event A` forms);
// SGR mouse reports (`CSI < b;x;y M/m`) and wheel notches (b 64 and 65); the replies
// to the keyboard protocol query (`CSI ? flags u`) and to primary device attributes
// (`CSI ? ... c`, with any number of parameters); focus in/out.
// Besides these, the key sequences the terminal describes for itself (its terminfo
// entry, given as a table), which take precedence where both know a sequence.
// Everything else is dropped, and the decoder finds its feet again at the next byte
// that cannot continue the sequence.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/keys/KeyEvents.h"

namespace pc::term {

// The decoder's events are the hosts' shared key events.
using keys::InputEvent;
using keys::InputKind;
using keys::KeyAction;
using keys::kNoButton;
using keys::MouseAction;
namespace key = keys::key;
namespace mods = keys::mods;

/// Mouse button state word (1 left, 2 right, 4 middle) after a report, given the state
/// before it. A press sets its button; a release of any button clears them all, and so
/// does a motion report that names no button (either makes good a release the terminal
/// kept to itself). Other motion keeps them and never sets one, since some terminals
/// name the last button pressed in every motion report.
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
