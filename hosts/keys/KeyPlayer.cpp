#include "hosts/keys/KeyPlayer.h"

#include <array>

#include "platform/Cp437.h"

namespace pc::keys {
namespace {

// The standard PC layout's character keys, by the character they type unshifted.
constexpr PhysicalKey PcLayoutKey(std::uint32_t c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  constexpr char kRows[] = "1234567890-=";  // 02h..0Dh
  for (int i = 0; kRows[i] != 0; ++i) {
    if (static_cast<std::uint32_t>(kRows[i]) == c) return {static_cast<std::uint8_t>(0x02 + i)};
  }
  constexpr char kTop[] = "qwertyuiop[]";  // 10h..1Bh
  for (int i = 0; kTop[i] != 0; ++i) {
    if (static_cast<std::uint32_t>(kTop[i]) == c) return {static_cast<std::uint8_t>(0x10 + i)};
  }
  constexpr char kHome[] = "asdfghjkl;'`";  // 1Eh..29h
  for (int i = 0; kHome[i] != 0; ++i) {
    if (static_cast<std::uint32_t>(kHome[i]) == c) return {static_cast<std::uint8_t>(0x1E + i)};
  }
  constexpr char kBottom[] = "\\zxcvbnm,./";  // 2Bh..35h
  for (int i = 0; kBottom[i] != 0; ++i) {
    if (static_cast<std::uint32_t>(kBottom[i]) == c) return {static_cast<std::uint8_t>(0x2B + i)};
  }
  if (c == ' ') return {0x39};
  if (c == '<') return {0x56};  // the extra key of the 102-key board, right of left Shift
  return {};
}

struct Named {
  std::uint32_t keyNumber;
  PhysicalKey key;
};

constexpr Named kNamedKeys[] = {
    {key::kEscape, {0x01}},
    {key::kBackspace, {0x0E}},
    {key::kTab, {0x0F}},
    {key::kEnter, {0x1C}},
    {key::kLeftControl, {0x1D}},
    {key::kLeftShift, {0x2A}},
    {key::kRightShift, {0x36}},
    {key::kKeypadMultiply, {0x37}},
    {key::kLeftAlt, {0x38}},
    {key::kCapsLock, {0x3A}},
    {key::kNumLock, {0x45}},
    {key::kScrollLock, {0x46}},
    {key::kKeypad0 + 7, {0x47}},
    {key::kKeypadHome, {0x47}},
    {key::kKeypad0 + 8, {0x48}},
    {key::kKeypadUp, {0x48}},
    {key::kKeypad0 + 9, {0x49}},
    {key::kKeypadPageUp, {0x49}},
    {key::kKeypadSubtract, {0x4A}},
    {key::kKeypad0 + 4, {0x4B}},
    {key::kKeypadLeft, {0x4B}},
    {key::kKeypad0 + 5, {0x4C}},
    {key::kKeypadBegin, {0x4C}},
    {key::kKeypad0 + 6, {0x4D}},
    {key::kKeypadRight, {0x4D}},
    {key::kKeypadAdd, {0x4E}},
    {key::kKeypad0 + 1, {0x4F}},
    {key::kKeypadEnd, {0x4F}},
    {key::kKeypad0 + 2, {0x50}},
    {key::kKeypadDown, {0x50}},
    {key::kKeypad0 + 3, {0x51}},
    {key::kKeypadPageDown, {0x51}},
    {key::kKeypad0, {0x52}},
    {key::kKeypadInsert, {0x52}},
    {key::kKeypadDecimal, {0x53}},
    {key::kKeypadDelete, {0x53}},
    {key::kKeypadSeparator, {0x53}},
    {key::kF1 + 10, {0x57}},
    {key::kF1 + 11, {0x58}},
    {key::kKeypadEnter, {0x1C, true}},
    {key::kRightControl, {0x1D, true}},
    {key::kKeypadDivide, {0x35, true}},
    {key::kRightAlt, {0x38, true}},
    {key::kIsoLevel3Shift, {0x38, true}},
    {key::kHome, {0x47, true}},
    {key::kUp, {0x48, true}},
    {key::kPageUp, {0x49, true}},
    {key::kLeft, {0x4B, true}},
    {key::kRight, {0x4D, true}},
    {key::kEnd, {0x4F, true}},
    {key::kDown, {0x50, true}},
    {key::kPageDown, {0x51, true}},
    {key::kInsert, {0x52, true}},
    {key::kDelete, {0x53, true}},
    {key::kLeftSuper, {0x5B, true}},
    {key::kRightSuper, {0x5C, true}},
    {key::kMenu, {0x5D, true}},
};

// The German layout: which key, with Shift or Alt, types each character.
constexpr std::array<GermanStroke, 256> MakeGermanTable() {
  std::array<GermanStroke, 256> t{};
  const auto put = [&t](std::uint8_t ch, std::uint8_t make, bool shift, bool alt) {
    t[ch] = GermanStroke{make, shift, alt};
  };
  // Row by row: plain, shifted (0 where the row has nothing of interest).
  constexpr std::uint8_t kPlainDigits[] = "1234567890";
  constexpr std::uint8_t kShiftDigits[] = "!\"\x15$%&/()=";  // 15h: section sign
  for (int i = 0; i < 10; ++i) {
    put(kPlainDigits[i], static_cast<std::uint8_t>(0x02 + i), false, false);
    put(kShiftDigits[i], static_cast<std::uint8_t>(0x02 + i), true, false);
  }
  constexpr std::uint8_t kTop[] = "qwertzuiop";
  for (int i = 0; i < 10; ++i) {
    put(kTop[i], static_cast<std::uint8_t>(0x10 + i), false, false);
    put(static_cast<std::uint8_t>(kTop[i] - 0x20), static_cast<std::uint8_t>(0x10 + i), true,
        false);
  }
  constexpr std::uint8_t kHome[] = "asdfghjkl";
  for (int i = 0; i < 9; ++i) {
    put(kHome[i], static_cast<std::uint8_t>(0x1E + i), false, false);
    put(static_cast<std::uint8_t>(kHome[i] - 0x20), static_cast<std::uint8_t>(0x1E + i), true,
        false);
  }
  constexpr std::uint8_t kBottom[] = "yxcvbnm";
  for (int i = 0; i < 7; ++i) {
    put(kBottom[i], static_cast<std::uint8_t>(0x2C + i), false, false);
    put(static_cast<std::uint8_t>(kBottom[i] - 0x20), static_cast<std::uint8_t>(0x2C + i), true,
        false);
  }
  put(0xE1, 0x0C, false, false);  // ß
  put('?', 0x0C, true, false);
  put('\\', 0x0C, false, true);
  put(0x81, 0x1A, false, false);  // ü
  put(0x9A, 0x1A, true, false);   // Ü
  put('+', 0x1B, false, false);
  put('*', 0x1B, true, false);
  put('~', 0x1B, false, true);
  put(0x94, 0x27, false, false);  // ö
  put(0x99, 0x27, true, false);   // Ö
  put(0x84, 0x28, false, false);  // ä
  put(0x8E, 0x28, true, false);   // Ä
  put('#', 0x2B, false, false);
  put('\'', 0x2B, true, false);
  put(',', 0x33, false, false);
  put(';', 0x33, true, false);
  put('.', 0x34, false, false);
  put(':', 0x34, true, false);
  put('-', 0x35, false, false);
  put('_', 0x35, true, false);
  put(' ', 0x39, false, false);
  put(0xFD, 0x03, false, true);  // ²
  put(0xFC, 0x04, false, true);  // ⁿ, where the keyboard has ³
  put('{', 0x08, false, true);
  put('[', 0x09, false, true);
  put(']', 0x0A, false, true);
  put('}', 0x0B, false, true);
  put('@', 0x10, false, true);
  return t;
}

constexpr std::array<GermanStroke, 256> kGerman = MakeGermanTable();

bool IsTextKey(std::uint32_t k) {
  return k >= 0x20 && k < 57344 && k != key::kBackspace;
}

// Keys that only the keyboard protocol reports: the lock keys, Print Screen and Pause,
// and the keypad, media and modifier keys it numbers from keypad 0 to the end of the
// private-use block. No other terminal sends them.
bool ProtocolOnlyKey(std::uint32_t k) {
  return (k >= key::kCapsLock && k <= key::kPause) || (k >= key::kKeypad0 && k <= 0xF8FF);
}

void AddPause(ScanBytes& out) {
  for (std::uint8_t b : kPauseSequence) out.Add(b);
}

void AddKey(PhysicalKey k, bool release, ScanBytes& out) {
  if (k.extended) out.Add(scan::kExtended);
  out.Add(static_cast<std::uint8_t>(release ? k.make | scan::kBreak : k.make));
}

// Presses `k` once with the given modifier keys held around it.
void AddStroke(PhysicalKey k, bool ctrl, bool alt, bool shift, ScanBytes& out) {
  if (ctrl) out.Add(scan::kCtrl);
  if (alt) out.Add(scan::kAlt);
  if (shift) out.Add(scan::kLeftShift);
  AddKey(k, false, out);
  AddKey(k, true, out);
  if (shift) out.Add(scan::kLeftShift | scan::kBreak);
  if (alt) out.Add(scan::kAlt | scan::kBreak);
  if (ctrl) out.Add(scan::kCtrl | scan::kBreak);
}

}  // namespace

PhysicalKey PhysicalKeyFor(std::uint32_t keyNumber) {
  for (const Named& n : kNamedKeys) {
    if (n.keyNumber == keyNumber) return n.key;
  }
  if (keyNumber >= key::kF1 && keyNumber < key::kF1 + 10) {
    return {static_cast<std::uint8_t>(0x3B + (keyNumber - key::kF1))};
  }
  if (keyNumber < 0x80) return PcLayoutKey(keyNumber);
  return {};
}

GermanStroke GermanStrokeFor(std::uint8_t cp437Code) {
  return kGerman[cp437Code];
}

ScanBytes WheelNotch(bool up) {
  constexpr std::uint8_t kUpMake = 0x48;
  constexpr std::uint8_t kDownMake = 0x50;
  const std::uint8_t make = up ? kUpMake : kDownMake;
  ScanBytes out;
  for (int i = 0; i < kWheelStrokes; ++i) {
    out.Add(scan::kExtended);
    out.Add(make);
    out.Add(scan::kExtended);
    out.Add(make | scan::kBreak);
  }
  return out;
}

ScanBytes KeyPlayer::Play(const InputEvent& event) {
  if (event.kind == InputKind::WheelUp || event.kind == InputKind::WheelDown) {
    return WheelNotch(event.kind == InputKind::WheelUp);
  }
  ScanBytes out;
  if (event.kind != InputKind::Key && event.kind != InputKind::Text) return out;
  if (event.kind == InputKind::Key && event.protocolReport && !protocol_ &&
      ProtocolOnlyKey(event.key)) {
    return out;  // not a key of this terminal, as its releases are not
  }
  if (event.kind == InputKind::Key && protocol_ && event.protocolReport) {
    PlayPhysical(event, out);
  } else {
    PlayLegacy(event, out);
  }
  FollowCapsLock(out);
  return out;
}

// The layout's own rule: a Caps Lock make toggles the lock unless the key is still down.
void KeyPlayer::FollowCapsLock(const ScanBytes& played) {
  constexpr std::uint8_t kCapsLockMake = 0x3A;
  for (int i = 0; i < played.count; ++i) {
    if (i > 0 && played.bytes[i - 1] == scan::kExtended) continue;
    if (played.bytes[i] == kCapsLockMake) {
      if (!capsKeyDown_) capsLockOn_ = !capsLockOn_;
      capsKeyDown_ = true;
    } else if (played.bytes[i] == (kCapsLockMake | scan::kBreak)) {
      capsKeyDown_ = false;
    }
  }
}

void KeyPlayer::PlayPhysical(const InputEvent& event, ScanBytes& out) const {
  const bool release = event.action == KeyAction::Release;
  const bool ctrlC = (event.key == 'c' || event.key == 'C') && (event.modifiers & mods::kCtrl);
  if (event.key == key::kPause || ctrlC) {
    if (event.action == KeyAction::Press) AddPause(out);
    return;
  }
  if (event.key == key::kPrintScreen) {
    // Make E0 2A E0 37, break E0 B7 E0 AA.
    if (release) {
      for (std::uint8_t b : {0xE0, 0xB7, 0xE0, 0xAA}) out.Add(b);
    } else {
      for (std::uint8_t b : {0xE0, 0x2A, 0xE0, 0x37}) out.Add(b);
    }
    return;
  }
  // The base-layout code names the physical key; without it the key's own code does,
  // and a letter the PC layout lacks (ä, ö, ü, ß) is found where the German board has it.
  PhysicalKey k;
  if (event.baseKey != 0) k = PhysicalKeyFor(event.baseKey);
  if (k.make == 0) k = PhysicalKeyFor(event.key);
  if (k.make == 0 && IsTextKey(event.key)) {
    const int code = cp437::FromUnicode(static_cast<char32_t>(event.key));
    if (code > 0) k = {kGerman[static_cast<std::size_t>(code)].make};
  }
  if (k.make == 0) return;
  AddKey(k, release, out);
}

void KeyPlayer::PlayLegacy(const InputEvent& event, ScanBytes& out) const {
  if (event.action == KeyAction::Release) return;  // a character is a whole stroke
  const bool ctrl = (event.modifiers & mods::kCtrl) != 0;
  const bool alt = (event.modifiers & mods::kAlt) != 0;
  const bool shift = (event.modifiers & mods::kShift) != 0;

  if (event.kind == InputKind::Key && !IsTextKey(event.key)) {
    if (event.key == key::kPause) {
      AddPause(out);
      return;
    }
    const PhysicalKey k = PhysicalKeyFor(event.key);
    if (k.make != 0) AddStroke(k, ctrl, alt, shift, out);
    return;
  }

  std::uint32_t ch = event.key;
  if (ctrl && (ch == 'c' || ch == 'C')) {
    AddPause(out);
    return;
  }
  if (ch == 0xB3) ch = 0x207F;  // superscript three: the key types ⁿ in this character set
  const int code = cp437::FromUnicode(static_cast<char32_t>(ch));
  if (code <= 0 || code == 0xFF) return;
  const GermanStroke s = kGerman[static_cast<std::size_t>(code)];
  if (s.make == 0) return;
  // With Caps Lock on the layout shifts every character key, and Shift undoes it.
  AddStroke({s.make}, ctrl, alt || s.alt, s.shift != capsLockOn_, out);
}

}  // namespace pc::keys
