#include "hosts/terminal/InputDecoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pc::term {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// A CSI sequence's parameters: fields split by ';', each split by ':' into sub-fields.
// Empty or missing values read as 0. Only the first kFields are kept, but all are
// counted: terminals answer device attributes with a dozen (xterm 12, mlterm 11).
struct CsiParams {
  static constexpr int kFields = 8;
  static constexpr int kSubs = 4;
  std::uint8_t prefix = 0;  // '<', '=', '>' or '?' when the sequence starts with one
  bool intermediate = false;
  bool overflow = false;  // a byte in a place no form we know has one
  std::size_t fieldCount = 0;
  std::uint32_t value[kFields][kSubs] = {};

  std::uint32_t Get(std::size_t field, int sub = 0) const {
    return field < fieldCount && field < kFields ? value[field][sub] : 0;
  }
};

CsiParams ParseParams(const std::uint8_t* bytes, std::size_t length) {
  CsiParams p;
  std::size_t i = 0;
  if (length > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F) p.prefix = bytes[i++];
  std::size_t field = 0;
  int sub = 0;
  if (i < length) p.fieldCount = 1;
  for (; i < length; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      if (field >= CsiParams::kFields) continue;  // counted, not kept
      std::uint32_t& v = p.value[field][sub];
      v = std::min<std::uint32_t>(v * 10 + (b - '0'), 0x10FFFF + 1);
    } else if (b == ';') {
      ++field;
      sub = 0;
      p.fieldCount = field + 1;
    } else if (b == ':') {
      if (sub + 1 < CsiParams::kSubs) ++sub;  // extra sub-fields (text) are not needed
    } else if (b < 0x30) {
      p.intermediate = true;
    } else {
      p.overflow = true;  // a marker byte in the middle: not a form we know
    }
  }
  return p;
}

// Modifier field (1 + bits) to bits; absent means none.
std::uint8_t Modifiers(std::uint32_t field) {
  return field == 0 ? 0 : static_cast<std::uint8_t>((field - 1) & 0xFF);
}

KeyAction Action(std::uint32_t eventType) {
  switch (eventType) {
    case 2:
      return KeyAction::Repeat;
    case 3:
      return KeyAction::Release;
    default:
      return KeyAction::Press;
  }
}

// Keys of the letter-final forms (`CSI 1;m A`, SS3 A).
std::uint32_t LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return key::kRight;
    case 'D':
      return key::kLeft;
    case 'E':
      return key::kKeypadBegin;
    case 'F':
      return key::kEnd;
    case 'H':
      return key::kHome;
    case 'P':
      return key::kF1;
    case 'Q':
      return key::kF1 + 1;
    case 'R':
      return key::kF1 + 2;
    case 'S':
      return key::kF1 + 3;
    default:
      return 0;
  }
}

// Keys of the `CSI n ~` form.
std::uint32_t TildeKey(std::uint32_t n) {
  switch (n) {
    case 1:
    case 7:
      return key::kHome;
    case 2:
      return key::kInsert;
    case 3:
      return key::kDelete;
    case 4:
    case 8:
      return key::kEnd;
    case 5:
      return key::kPageUp;
    case 6:
      return key::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return key::kF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return key::kF1 + 5 + (n - 17);
    case 23:
    case 24:
      return key::kF1 + 10 + (n - 23);
    case 29:
      return key::kMenu;
    default:
      return 0;
  }
}

}  // namespace

std::uint16_t MouseButtonsAfter(std::uint16_t held, const InputEvent& report) {
  if (report.kind != InputKind::Mouse) return held;
  constexpr std::uint16_t kBit[4] = {1, 4, 2, 0};  // report's left, middle, right, none
  const std::uint16_t bit = kBit[report.button & 3];
  switch (report.mouseAction) {
    case MouseAction::Press:
      return static_cast<std::uint16_t>(held | bit);
    case MouseAction::Release:
      // Every button: a release some terminal kept to itself (qterminal's context menu
      // takes the right button's) would otherwise hold a button down for good.
      return 0;
    case MouseAction::Motion:
      // The button a motion report names need not be held: rxvt-unicode names the last
      // one pressed. Only a report naming none is news (a missed release).
      return bit == 0 ? 0 : held;
  }
  return held;
}

void InputDecoder::SetKeySequences(const std::vector<KeySequence>& sequences) {
  described_.clear();
  for (const KeySequence& s : sequences) {
    if (s.bytes.size() < 2 || s.bytes.size() > kMaxSequence || s.bytes[0] != kEsc) continue;
    const bool known = std::any_of(described_.begin(), described_.end(),
                                   [&s](const KeySequence& d) { return d.bytes == s.bytes; });
    if (!known) described_.push_back(s);
  }
}

void InputDecoder::StartSequence() {
  raw_[0] = kEsc;
  rawLength_ = 1;
}

void InputDecoder::Remember(std::uint8_t byte) {
  if (rawLength_ < kMaxSequence) {
    raw_[rawLength_] = byte;
  }
  if (rawLength_ <= kMaxSequence) ++rawLength_;
}

// Emits the described key whose bytes are the sequence so far, if there is one.
bool InputDecoder::EmitDescribed(std::vector<InputEvent>& out) {
  for (const KeySequence& s : described_) {
    if (s.bytes.size() == rawLength_ && std::memcmp(s.bytes.data(), raw_, rawLength_) == 0) {
      state_ = State::Ground;
      length_ = 0;
      alt_ = false;
      EmitKey(s.key, s.modifiers, out);
      out.back().protocolReport = protocolActive_;
      return true;
    }
  }
  return false;
}

// Whether the sequence so far begins a longer described key.
bool InputDecoder::DescribedPrefix() const {
  return std::any_of(described_.begin(), described_.end(), [this](const KeySequence& s) {
    return s.bytes.size() > rawLength_ && std::memcmp(s.bytes.data(), raw_, rawLength_) == 0;
  });
}

// ESC and bytes that turned out to be no described key: what they would have been
// without the table, Alt with the first byte, then the rest as they come.
void InputDecoder::GiveUpDescribed(std::vector<InputEvent>& out) {
  std::uint8_t rest[kMaxSequence];
  const std::size_t count = rawLength_ - 1;
  std::memcpy(rest, raw_ + 1, count);
  state_ = State::Ground;
  alt_ = true;
  Ground(rest[0], out);
  for (std::size_t i = 1; i < count; ++i) Step(rest[i], out);
}

void InputDecoder::Feed(const std::uint8_t* bytes, std::size_t count, std::int64_t nowMs,
                        std::vector<InputEvent>& out) {
  Poll(nowMs, out);
  now_ = nowMs;
  for (std::size_t i = 0; i < count; ++i) Step(bytes[i], out);
}

void InputDecoder::Poll(std::int64_t nowMs, std::vector<InputEvent>& out) {
  // A described key's fragment given up may hold an ESC that began a sequence as old
  // as itself, and so as due; each round settles fewer bytes.
  while (MillisecondsUntilTimeout(nowMs) == 0) Settle(out);
}

std::int64_t InputDecoder::MillisecondsUntilTimeout(std::int64_t nowMs) const {
  switch (state_) {
    case State::Ground:
    case State::Utf8:
      return -1;
    default:
      break;
  }
  // In unsigned arithmetic, so that any two times give an answer: the difference of two
  // 64-bit times needs 65 bits.
  const auto start = static_cast<std::uint64_t>(sequenceStart_);
  const auto now = static_cast<std::uint64_t>(nowMs);
  if (nowMs >= sequenceStart_) {
    const std::uint64_t elapsed = now - start;
    return elapsed >= kEscapeTimeoutMs ? 0 : kEscapeTimeoutMs - static_cast<std::int64_t>(elapsed);
  }
  const std::uint64_t ahead = start - now;  // the clock went back
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return ahead >= kMax - kEscapeTimeoutMs ? std::numeric_limits<std::int64_t>::max()
                                          : static_cast<std::int64_t>(ahead) + kEscapeTimeoutMs;
}

void InputDecoder::Settle(std::vector<InputEvent>& out) {
  const State was = state_;
  state_ = State::Ground;
  switch (was) {
    case State::Escape:
      alt_ = false;
      EmitKey(key::kEscape, 0, out);
      break;
    case State::Csi:
      if (length_ == 0) {
        alt_ = true;
        EmitText('[', out);
      }
      break;
    case State::Ss3:
      if (ss3Modifiers_ == 0) {
        alt_ = true;
        EmitText('O', out);
      }
      break;
    case State::Described:
      GiveUpDescribed(out);
      return;
    default:
      break;
  }
  alt_ = false;
  length_ = 0;
}

void InputDecoder::Step(std::uint8_t byte, std::vector<InputEvent>& out) {
  switch (state_) {
    case State::Escape:
    case State::Csi:
    case State::Ss3:
    case State::ConsoleFKey:
    case State::Described:
      Remember(byte);
      break;
    default:
      break;
  }
  switch (state_) {
    case State::Ground:
      Ground(byte, out);
      return;

    case State::Escape:
      if (byte == '[') {
        state_ = State::Csi;
        length_ = 0;
      } else if (byte == 'O') {
        state_ = State::Ss3;
        ss3Modifiers_ = 0;
      } else if (byte == kEsc) {
        EmitKey(key::kEscape, 0, out);  // the first one was a key of its own
        sequenceStart_ = now_;
        StartSequence();
      } else if (EmitDescribed(out)) {
        // ESC and one byte that the terminal says is a key of its own, not Alt with it
      } else if (DescribedPrefix()) {
        state_ = State::Described;
      } else {
        state_ = State::Ground;
        alt_ = true;
        Ground(byte, out);
      }
      return;

    case State::Csi:
      if (byte >= 0x20 && byte <= 0x3F) {
        if (length_ == kMaxSequence) {
          state_ = State::CsiSkip;
        } else {
          sequence_[length_++] = byte;
          // Some terminals end a key on an intermediate byte (rxvt-unicode's `CSI 7 $`).
          if (byte < 0x30) EmitDescribed(out);
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        if (EmitDescribed(out)) return;
        state_ = State::Ground;
        DispatchCsi(byte, out);
        length_ = 0;
      } else {
        state_ = State::Ground;  // cannot continue a sequence: drop it, start afresh
        alt_ = false;
        length_ = 0;
        Ground(byte, out);
      }
      return;

    case State::CsiSkip:
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        alt_ = false;
        length_ = 0;
        // Too long to keep, but still an answer: a start or an end waits for it.
        if (sequence_[0] == '?' && byte == 'c') {
          InputEvent e;
          e.kind = InputKind::DeviceAttributes;
          out.push_back(e);
        }
      } else if (byte < 0x20 || byte > 0x7E) {
        state_ = State::Ground;
        alt_ = false;
        length_ = 0;
        Ground(byte, out);
      }
      return;

    case State::Ss3:
      if (byte >= '0' && byte <= '9') {
        ss3Modifiers_ = static_cast<std::uint8_t>(std::min(ss3Modifiers_ * 10 + (byte - '0'), 255));
      } else if (byte >= 0x40 && byte <= 0x7E) {
        if (EmitDescribed(out)) return;
        state_ = State::Ground;
        DispatchSs3(byte, out);
      } else {
        state_ = State::Ground;
        alt_ = false;
        Ground(byte, out);
      }
      return;

    case State::ConsoleFKey:
      if (EmitDescribed(out)) return;
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') {
        EmitKey(key::kF1 + (byte - 'A'), 0, out);
      } else {
        alt_ = false;
        Ground(byte, out);
      }
      return;

    case State::Described:
      if (!EmitDescribed(out) && !DescribedPrefix()) GiveUpDescribed(out);
      return;

    case State::Utf8:
      if ((byte & 0xC0) != 0x80) {
        state_ = State::Ground;  // truncated character: dropped
        alt_ = false;
        Ground(byte, out);
        return;
      }
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      if (--utf8Left_ == 0) {
        state_ = State::Ground;
        const bool surrogate = codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF;
        if (codePoint_ < utf8Min_ || surrogate || codePoint_ > 0x10FFFF) {
          alt_ = false;  // overlong or not a character
        } else {
          EmitText(codePoint_, out);
        }
      }
      return;
  }
}

void InputDecoder::Ground(std::uint8_t byte, std::vector<InputEvent>& out) {
  if (byte == kEsc) {
    state_ = State::Escape;
    sequenceStart_ = now_;
    alt_ = false;
    StartSequence();
    return;
  }
  if (byte >= 0x20 && byte < 0x7F) {
    EmitText(byte, out);
    return;
  }
  switch (byte) {
    case 0x0D:
    case 0x0A:
      EmitKey(key::kEnter, 0, out);
      return;
    case 0x09:
      EmitKey(key::kTab, 0, out);
      return;
    case 0x7F:
    case 0x08:
      EmitKey(key::kBackspace, 0, out);
      return;
    case 0x00:
      EmitKey(' ', mods::kCtrl, out);
      return;
    default:
      break;
  }
  if (byte < 0x1B) {
    EmitKey('a' + byte - 1, mods::kCtrl, out);
    return;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Left_ = 1;
    utf8Min_ = 0x80;
    codePoint_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Left_ = 2;
    utf8Min_ = 0x800;
    codePoint_ = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Left_ = 3;
    utf8Min_ = 0x10000;
    codePoint_ = byte & 0x07;
  } else {
    alt_ = false;  // 1Ch-1Fh, stray continuation bytes, C0h, C1h, F5h-FFh
    return;
  }
  state_ = State::Utf8;
}

void InputDecoder::EmitKey(std::uint32_t keyNumber, std::uint8_t modifiers,
                           std::vector<InputEvent>& out) {
  InputEvent e;
  e.kind = InputKind::Key;
  e.key = keyNumber;
  e.modifiers = static_cast<std::uint8_t>(modifiers | (alt_ ? mods::kAlt : 0));
  alt_ = false;
  out.push_back(e);
}

void InputDecoder::EmitText(std::uint32_t codePoint, std::vector<InputEvent>& out) {
  InputEvent e;
  e.kind = InputKind::Text;
  e.key = codePoint;
  e.modifiers = alt_ ? mods::kAlt : 0;
  alt_ = false;
  out.push_back(e);
}

void InputDecoder::DispatchSs3(std::uint8_t final, std::vector<InputEvent>& out) {
  std::uint32_t k = LetterKey(final);
  if (final == 'M') k = key::kKeypadEnter;
  if (k == 0) {
    alt_ = false;
    return;
  }
  EmitKey(k, Modifiers(ss3Modifiers_), out);
}

void InputDecoder::DispatchCsi(std::uint8_t final, std::vector<InputEvent>& out) {
  const CsiParams p = ParseParams(sequence_, length_);
  alt_ = false;  // ESC ESC [ ... would be Alt + key; not worth telling apart
  if (p.intermediate || p.overflow) return;

  if (p.prefix == '<' && (final == 'M' || final == 'm')) {
    if (p.fieldCount != 3) return;
    const std::uint32_t b = p.Get(0);
    constexpr std::uint32_t kModifierBits = 4 | 8 | 16;
    if ((b & ~kModifierBits) == 64 || (b & ~kModifierBits) == 65) {
      // A notch of the wheel: a press only, with or without modifiers.
      if (final == 'M') {
        InputEvent e;
        e.kind = (b & 1) == 0 ? InputKind::WheelUp : InputKind::WheelDown;
        out.push_back(e);
      }
      return;
    }
    // The sideways wheel (66, 67), extra buttons (128) and numbers beyond those.
    if (b >= 64) return;
    InputEvent e;
    e.kind = InputKind::Mouse;
    e.button = static_cast<std::uint8_t>(b & 3);
    e.mouseAction = final == 'm' ? MouseAction::Release
                    : (b & 32)   ? MouseAction::Motion
                                 : MouseAction::Press;
    e.modifiers = static_cast<std::uint8_t>(
        ((b & 4) ? mods::kShift : 0) | ((b & 8) ? mods::kAlt : 0) | ((b & 16) ? mods::kCtrl : 0));
    if (e.mouseAction == MouseAction::Press && e.button == kNoButton) {
      // There is no press without a button. rxvt-unicode sends one for motion before
      // the first press (motion's 32 plus a last button of -1: 31), so it is motion, and
      // its modifier bits are that sum's, not keys.
      e.mouseAction = MouseAction::Motion;
      e.modifiers = 0;
    }
    const auto cell = [](std::uint32_t v) {
      return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(v, 1, 65535) - 1);
    };
    e.column = cell(p.Get(1));
    e.row = cell(p.Get(2));
    out.push_back(e);
    return;
  }

  if (p.prefix == '?') {
    if (final == 'u') {
      InputEvent e;
      e.kind = InputKind::KeyboardFlags;
      e.value = p.Get(0);
      out.push_back(e);
    } else if (final == 'c') {
      InputEvent e;
      e.kind = InputKind::DeviceAttributes;
      out.push_back(e);
    }
    return;
  }
  if (p.prefix != 0) return;

  if (final == '[' && length_ == 0) {
    state_ = State::ConsoleFKey;  // the console's F1-F5: CSI [ A .. CSI [ E
    return;
  }
  if ((final == 'I' || final == 'O') && length_ == 0) {
    InputEvent e;
    e.kind = final == 'I' ? InputKind::FocusIn : InputKind::FocusOut;
    out.push_back(e);
    return;
  }

  // A key has at most a code, modifiers and text.
  if (p.fieldCount > 3) return;
  InputEvent e;
  e.kind = InputKind::Key;
  e.modifiers = Modifiers(p.Get(1, 0));
  e.action = Action(p.Get(1, 1));
  e.protocolReport = protocolActive_ || p.Get(1, 1) != 0;
  switch (final) {
    case 'u':
      e.key = p.Get(0, 0);
      e.shiftedKey = p.Get(0, 1);
      e.baseKey = p.Get(0, 2);
      e.protocolReport = true;
      if (e.key == 0 || e.key > 0x10FFFF) return;
      break;
    case '~':
      e.key = TildeKey(p.Get(0));
      break;
    case 'Z':
      e.key = key::kTab;
      e.modifiers |= mods::kShift;
      break;
    default:
      e.key = LetterKey(final);
      break;
  }
  if (e.key == 0) return;
  out.push_back(e);
}

}  // namespace pc::term
