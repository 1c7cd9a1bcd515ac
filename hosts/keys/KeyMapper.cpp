#include "hosts/keys/KeyMapper.h"

namespace pc::keys {
namespace {

constexpr std::uint8_t kPrintScreenMake[] = {0xE0, 0x2A, 0xE0, 0x37};
constexpr std::uint8_t kPrintScreenBreak[] = {0xE0, 0xB7, 0xE0, 0xAA};

void AddKey(PhysicalKey k, bool release, ScanBytes& out) {
  if (k.extended) out.Add(scan::kExtended);
  out.Add(static_cast<std::uint8_t>(release ? k.make | scan::kBreak : k.make));
}

// Keys that type no character, as the key player numbers them.
struct Named {
  Usage usage;
  std::uint32_t key;
};

constexpr Named kNamedKeys[] = {
    {Usage::Escape, key::kEscape},
    {Usage::Enter, key::kEnter},
    {Usage::NumpadEnter, key::kEnter},
    {Usage::Tab, key::kTab},
    {Usage::Backspace, key::kBackspace},
    {Usage::Insert, key::kInsert},
    {Usage::Delete, key::kDelete},
    {Usage::ArrowLeft, key::kLeft},
    {Usage::ArrowRight, key::kRight},
    {Usage::ArrowUp, key::kUp},
    {Usage::ArrowDown, key::kDown},
    {Usage::PageUp, key::kPageUp},
    {Usage::PageDown, key::kPageDown},
    {Usage::Home, key::kHome},
    {Usage::End, key::kEnd},
    {Usage::Pause, key::kPause},
};

}  // namespace

HostAction KeyMapper::Combination(Usage usage) const {
  const bool alt = Held(Usage::AltLeft) || Held(Usage::AltRight);
  const bool ctrl = Held(Usage::ControlLeft) || Held(Usage::ControlRight);
  if (alt && (usage == Usage::Enter || usage == Usage::NumpadEnter))
    return HostAction::ToggleFullScreen;
  if (ctrl && usage == Usage::F12) return HostAction::Screenshot;
  return HostAction::None;
}

KeyResult KeyMapper::Physical(Usage usage, bool pressed, bool repeat) {
  KeyResult r;
  if (static_cast<std::size_t>(usage) >= kUsageCount) return r;
  const auto index = static_cast<std::size_t>(usage);
  if (swallowed_[index]) {
    if (!pressed) swallowed_[index] = false;
    return r;
  }
  if (pressed) {
    const HostAction action = Combination(usage);
    if (action != HostAction::None) {
      swallowed_[index] = true;
      r.action = action;
      return r;
    }
  }
  // Ctrl+C is the Pause key, as on the terminal; the C itself does not reach the PC.
  const bool ctrlC =
      usage == Usage::KeyC && pressed && (Held(Usage::ControlLeft) || Held(Usage::ControlRight));
  if (ctrlC) swallowed_[index] = true;
  if (usage == Usage::Pause || ctrlC) {
    // No break code and no repeat: the whole sequence on the first press.
    if (pressed && !repeat) {
      for (std::uint8_t b : kPauseSequence) r.bytes.Add(b);
    }
    return r;
  }
  if (usage == Usage::PrintScreen) {
    if (!pressed && !held_[index]) return r;
    for (std::uint8_t b : pressed ? kPrintScreenMake : kPrintScreenBreak) r.bytes.Add(b);
    held_[index] = pressed;
    return r;
  }
  const PhysicalKey k = Set1KeyFor(usage);
  if (k.make == 0) return r;
  // A release the PC never saw the press of (the key went down before the window had
  // the keyboard) is not sent.
  if (!pressed && !held_[index]) return r;
  AddKey(k, !pressed, r.bytes);
  held_[index] = pressed;
  return r;
}

ScanBytes KeyMapper::ReleaseAll() {
  ScanBytes out;
  for (std::size_t i = 0; i < held_.size(); ++i) {
    if (!held_[i]) continue;
    const auto usage = static_cast<Usage>(i);
    if (usage == Usage::PrintScreen) {
      for (std::uint8_t b : kPrintScreenBreak) out.Add(b);
    } else {
      AddKey(Set1KeyFor(usage), true, out);
    }
  }
  held_.reset();
  swallowed_.reset();
  return out;
}

ScanBytes KeyMapper::Character(char32_t ch) {
  InputEvent e;
  e.kind = InputKind::Text;
  e.key = ch;
  return player_.Play(e);
}

KeyResult KeyMapper::CharactersModeKey(Usage usage, bool pressed, bool repeat) {
  KeyResult r;
  if (static_cast<std::size_t>(usage) >= kUsageCount) return r;
  const auto index = static_cast<std::size_t>(usage);
  // Modifiers are tracked only to see the host's combinations and Ctrl+letter.
  switch (usage) {
    case Usage::AltLeft:
    case Usage::AltRight:
    case Usage::ControlLeft:
    case Usage::ControlRight:
    case Usage::ShiftLeft:
    case Usage::ShiftRight:
      held_[index] = pressed;
      return r;
    default:
      break;
  }
  if (swallowed_[index]) {
    if (!pressed) swallowed_[index] = false;
    return r;
  }
  if (!pressed) return r;
  const HostAction action = Combination(usage);
  if (action != HostAction::None) {
    swallowed_[index] = true;
    r.action = action;
    return r;
  }
  InputEvent e;
  e.kind = InputKind::Key;
  if (Held(Usage::ControlLeft) || Held(Usage::ControlRight)) e.modifiers |= mods::kCtrl;
  if (Held(Usage::AltLeft)) e.modifiers |= mods::kAlt;
  if (Held(Usage::ShiftLeft) || Held(Usage::ShiftRight)) e.modifiers |= mods::kShift;
  for (const Named& n : kNamedKeys) {
    if (n.usage == usage) e.key = n.key;
  }
  // Ctrl+C plays the Pause key, as on the terminal; a letter with Ctrl types no text.
  if (e.key == 0 && usage == Usage::KeyC && (e.modifiers & mods::kCtrl)) e.key = 'c';
  if (e.key == 0 || (repeat && e.key == key::kPause)) return r;
  r.bytes = player_.Play(e);
  return r;
}

}  // namespace pc::keys
