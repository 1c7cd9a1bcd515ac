/*
 * Turns SDL key events into the scan code bytes the PC reads, or into an action for the host
 * window. Physical works by key position: it looks the scancode up in a table and sends a make or
 * break code. Character and CharactersModeKey instead build an input event and let player_ choose
 * the bytes. Both key handlers share two sets of flags indexed by scancode: held_ for keys
 * recorded as down, and swallowed_ for keys whose remaining events are dropped. Modifiers must be
 * reported before the key they modify, since combinations are recognised from held_. ReleaseAll
 * sends a break for whatever is still held and clears both sets.
 */
#include "platform/window/KeyMapper.h"

#include "platform/terminal/InputDecoder.h"

namespace pc::window {
namespace {

using term::PhysicalKey;

// Ties a key position to its make code. A second value of true marks an extended key, which AddKey
// sends with a prefix byte: Return and keypad Enter are both 0x1C, and only the prefix tells them
// apart.
struct Entry {
  SDL_Scancode scancode;
  PhysicalKey key;
};

// The 102-key board, key by key.
constexpr Entry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, {0x01}},
    {SDL_SCANCODE_1, {0x02}},
    {SDL_SCANCODE_2, {0x03}},
    {SDL_SCANCODE_3, {0x04}},
    {SDL_SCANCODE_4, {0x05}},
    {SDL_SCANCODE_5, {0x06}},
    {SDL_SCANCODE_6, {0x07}},
    {SDL_SCANCODE_7, {0x08}},
    {SDL_SCANCODE_8, {0x09}},
    {SDL_SCANCODE_9, {0x0A}},
    {SDL_SCANCODE_0, {0x0B}},
    {SDL_SCANCODE_MINUS, {0x0C}},
    {SDL_SCANCODE_EQUALS, {0x0D}},
    {SDL_SCANCODE_BACKSPACE, {0x0E}},
    {SDL_SCANCODE_TAB, {0x0F}},
    {SDL_SCANCODE_Q, {0x10}},
    {SDL_SCANCODE_W, {0x11}},
    {SDL_SCANCODE_E, {0x12}},
    {SDL_SCANCODE_R, {0x13}},
    {SDL_SCANCODE_T, {0x14}},
    {SDL_SCANCODE_Y, {0x15}},
    {SDL_SCANCODE_U, {0x16}},
    {SDL_SCANCODE_I, {0x17}},
    {SDL_SCANCODE_O, {0x18}},
    {SDL_SCANCODE_P, {0x19}},
    {SDL_SCANCODE_LEFTBRACKET, {0x1A}},
    {SDL_SCANCODE_RIGHTBRACKET, {0x1B}},
    {SDL_SCANCODE_RETURN, {0x1C}},
    {SDL_SCANCODE_LCTRL, {0x1D}},
    {SDL_SCANCODE_A, {0x1E}},
    {SDL_SCANCODE_S, {0x1F}},
    {SDL_SCANCODE_D, {0x20}},
    {SDL_SCANCODE_F, {0x21}},
    {SDL_SCANCODE_G, {0x22}},
    {SDL_SCANCODE_H, {0x23}},
    {SDL_SCANCODE_J, {0x24}},
    {SDL_SCANCODE_K, {0x25}},
    {SDL_SCANCODE_L, {0x26}},
    {SDL_SCANCODE_SEMICOLON, {0x27}},
    {SDL_SCANCODE_APOSTROPHE, {0x28}},
    {SDL_SCANCODE_GRAVE, {0x29}},
    {SDL_SCANCODE_LSHIFT, {0x2A}},
    {SDL_SCANCODE_BACKSLASH, {0x2B}},
    {SDL_SCANCODE_NONUSHASH, {0x2B}},  // the same key, as an ISO board reports it
    {SDL_SCANCODE_Z, {0x2C}},
    {SDL_SCANCODE_X, {0x2D}},
    {SDL_SCANCODE_C, {0x2E}},
    {SDL_SCANCODE_V, {0x2F}},
    {SDL_SCANCODE_B, {0x30}},
    {SDL_SCANCODE_N, {0x31}},
    {SDL_SCANCODE_M, {0x32}},
    {SDL_SCANCODE_COMMA, {0x33}},
    {SDL_SCANCODE_PERIOD, {0x34}},
    {SDL_SCANCODE_SLASH, {0x35}},
    {SDL_SCANCODE_RSHIFT, {0x36}},
    {SDL_SCANCODE_KP_MULTIPLY, {0x37}},
    {SDL_SCANCODE_LALT, {0x38}},
    {SDL_SCANCODE_SPACE, {0x39}},
    {SDL_SCANCODE_CAPSLOCK, {0x3A}},
    {SDL_SCANCODE_F1, {0x3B}},
    {SDL_SCANCODE_F2, {0x3C}},
    {SDL_SCANCODE_F3, {0x3D}},
    {SDL_SCANCODE_F4, {0x3E}},
    {SDL_SCANCODE_F5, {0x3F}},
    {SDL_SCANCODE_F6, {0x40}},
    {SDL_SCANCODE_F7, {0x41}},
    {SDL_SCANCODE_F8, {0x42}},
    {SDL_SCANCODE_F9, {0x43}},
    {SDL_SCANCODE_F10, {0x44}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x45}},
    {SDL_SCANCODE_SCROLLLOCK, {0x46}},
    {SDL_SCANCODE_KP_7, {0x47}},
    {SDL_SCANCODE_KP_8, {0x48}},
    {SDL_SCANCODE_KP_9, {0x49}},
    {SDL_SCANCODE_KP_MINUS, {0x4A}},
    {SDL_SCANCODE_KP_4, {0x4B}},
    {SDL_SCANCODE_KP_5, {0x4C}},
    {SDL_SCANCODE_KP_6, {0x4D}},
    {SDL_SCANCODE_KP_PLUS, {0x4E}},
    {SDL_SCANCODE_KP_1, {0x4F}},
    {SDL_SCANCODE_KP_2, {0x50}},
    {SDL_SCANCODE_KP_3, {0x51}},
    {SDL_SCANCODE_KP_0, {0x52}},
    {SDL_SCANCODE_KP_PERIOD, {0x53}},
    {SDL_SCANCODE_NONUSBACKSLASH, {0x56}},  // < > | left of Y on the German board
    {SDL_SCANCODE_F11, {0x57}},
    {SDL_SCANCODE_F12, {0x58}},
    {SDL_SCANCODE_KP_ENTER, {0x1C, true}},
    {SDL_SCANCODE_RCTRL, {0x1D, true}},
    {SDL_SCANCODE_KP_DIVIDE, {0x35, true}},
    {SDL_SCANCODE_RALT, {0x38, true}},  // AltGr
    {SDL_SCANCODE_MODE, {0x38, true}},  // AltGr, where the desktop reports it so
    {SDL_SCANCODE_HOME, {0x47, true}},
    {SDL_SCANCODE_UP, {0x48, true}},
    {SDL_SCANCODE_PAGEUP, {0x49, true}},
    {SDL_SCANCODE_LEFT, {0x4B, true}},
    {SDL_SCANCODE_RIGHT, {0x4D, true}},
    {SDL_SCANCODE_END, {0x4F, true}},
    {SDL_SCANCODE_DOWN, {0x50, true}},
    {SDL_SCANCODE_PAGEDOWN, {0x51, true}},
    {SDL_SCANCODE_INSERT, {0x52, true}},
    {SDL_SCANCODE_DELETE, {0x53, true}},
    {SDL_SCANCODE_LGUI, {0x5B, true}},
    {SDL_SCANCODE_RGUI, {0x5C, true}},
    {SDL_SCANCODE_APPLICATION, {0x5D, true}},
};

// Print Screen takes two prefixed codes each way, which one PhysicalKey cannot express, so it has
// no row in kKeys. The break undoes the make in reverse order with the top bit set: 0x37 becomes
// 0xB7, then 0x2A becomes 0xAA.
constexpr std::uint8_t kPrintScreenMake[] = {0xE0, 0x2A, 0xE0, 0x37};
constexpr std::uint8_t kPrintScreenBreak[] = {0xE0, 0xB7, 0xE0, 0xAA};

// The prefix has to come before the code, on release as well as on press. Releasing right Ctrl
// gives kExtended, then 0x1D with the kBreak bit set.
void AddKey(PhysicalKey k, bool release, term::ScanBytes& out) {
  if (k.extended) out.Add(term::scan::kExtended);
  out.Add(static_cast<std::uint8_t>(release ? k.make | term::scan::kBreak : k.make));
}

// Keys that type no character, as the key player numbers them.
struct Named {
  SDL_Scancode scancode;
  std::uint32_t key;
};

// A scancode without a row here leaves the event's key at zero, and CharactersModeKey then sends
// nothing for it, Ctrl+C aside.
constexpr Named kNamedKeys[] = {
    {SDL_SCANCODE_ESCAPE, term::key::kEscape},
    {SDL_SCANCODE_RETURN, term::key::kEnter},
    {SDL_SCANCODE_KP_ENTER, term::key::kEnter},
    {SDL_SCANCODE_TAB, term::key::kTab},
    {SDL_SCANCODE_BACKSPACE, term::key::kBackspace},
    {SDL_SCANCODE_INSERT, term::key::kInsert},
    {SDL_SCANCODE_DELETE, term::key::kDelete},
    {SDL_SCANCODE_LEFT, term::key::kLeft},
    {SDL_SCANCODE_RIGHT, term::key::kRight},
    {SDL_SCANCODE_UP, term::key::kUp},
    {SDL_SCANCODE_DOWN, term::key::kDown},
    {SDL_SCANCODE_PAGEUP, term::key::kPageUp},
    {SDL_SCANCODE_PAGEDOWN, term::key::kPageDown},
    {SDL_SCANCODE_HOME, term::key::kHome},
    {SDL_SCANCODE_END, term::key::kEnd},
    {SDL_SCANCODE_PAUSE, term::key::kPause},
};

}  // namespace

PhysicalKey Set1KeyFor(SDL_Scancode scancode) {
  for (const Entry& e : kKeys) {
    if (e.scancode == scancode) return e.key;
  }
  // No row uses make code 0, so an empty key can stand for "not on this board"; Physical tests for
  // exactly that.
  return {};
}

// Only decides; the callers mark the key as swallowed. Alt is tested first, so Ctrl+Alt+Return
// still toggles full screen.
HostAction KeyMapper::Combination(SDL_Scancode scancode) const {
  const bool alt = Held(SDL_SCANCODE_LALT) || Held(SDL_SCANCODE_RALT);
  const bool ctrl = Held(SDL_SCANCODE_LCTRL) || Held(SDL_SCANCODE_RCTRL);
  if (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))
    return HostAction::ToggleFullScreen;
  if (ctrl && scancode == SDL_SCANCODE_F12) return HostAction::Screenshot;
  return HostAction::None;
}

KeyResult KeyMapper::Physical(SDL_Scancode scancode, bool pressed, bool repeat) {
  KeyResult r;
  // The flag sets are indexed by scancode, so the range is checked before the first access.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return r;
  const auto index = static_cast<std::size_t>(scancode);
  // The repeats and the release of a swallowed key stop here. The release lifts the mark, so the
  // next press counts again.
  if (swallowed_[index]) {
    if (!pressed) swallowed_[index] = false;
    return r;
  }
  if (pressed) {
    const HostAction action = Combination(scancode);
    if (action != HostAction::None) {
      swallowed_[index] = true;
      r.action = action;
      return r;
    }
  }
  // Ctrl+C is the Pause key, as on the terminal; the C itself does not reach the PC.
  const bool ctrlC = scancode == SDL_SCANCODE_C && pressed &&
                     (Held(SDL_SCANCODE_LCTRL) || Held(SDL_SCANCODE_RCTRL));
  if (ctrlC) swallowed_[index] = true;
  if (scancode == SDL_SCANCODE_PAUSE || ctrlC) {
    // No break code and no repeat: the whole sequence on the first press.
    if (pressed && !repeat) {
      for (std::uint8_t b : term::kPauseSequence) r.bytes.Add(b);
    }
    // held_ is not set for Pause, which has no break code for ReleaseAll to send.
    return r;
  }
  if (scancode == SDL_SCANCODE_PRINTSCREEN) {
    if (!pressed && !held_[index]) return r;
    // Choosing between the arrays works because both have four elements; with different lengths
    // they would decay to pointers and the loop would not compile.
    for (std::uint8_t b : pressed ? kPrintScreenMake : kPrintScreenBreak) r.bytes.Add(b);
    held_[index] = pressed;
    return r;
  }
  const PhysicalKey k = Set1KeyFor(scancode);
  if (k.make == 0) return r;
  // A release the PC never saw the press of (the key went down before the window had
  // the keyboard) is not sent.
  if (!pressed && !held_[index]) return r;
  // A repeat comes through as another press, so a key held down sends its make code again with no
  // break between.
  AddKey(k, !pressed, r.bytes);
  held_[index] = pressed;
  return r;
}

// Goes in scancode order, not in the order of the presses: with left Shift and A down, the break
// for A goes out before the one for Shift.
term::ScanBytes KeyMapper::ReleaseAll() {
  term::ScanBytes out;
  for (std::size_t i = 0; i < held_.size(); ++i) {
    if (!held_[i]) continue;
    const auto scancode = static_cast<SDL_Scancode>(i);
    if (scancode == SDL_SCANCODE_PRINTSCREEN) {
      for (std::uint8_t b : kPrintScreenBreak) out.Add(b);
    } else {
      // No test for an empty key is needed: Physical marks a key only after finding its make code,
      // and the modifiers CharactersModeKey marks all have rows in kKeys.
      AddKey(Set1KeyFor(scancode), true, out);
    }
  }
  // With the marks gone, a release arriving later for one of these keys sends no second break.
  held_.reset();
  swallowed_.reset();
  return out;
}

term::ScanBytes KeyMapper::Character(char32_t ch) {
  term::InputEvent e;
  e.kind = term::InputKind::Text;
  e.key = ch;
  return player_.Play(e);
}

// Handles the keys that type no text, while text arrives through Character. Pressing A alone
// yields nothing here, so the letter is not played twice.
KeyResult KeyMapper::CharactersModeKey(SDL_Scancode scancode, bool pressed, bool repeat) {
  KeyResult r;
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return r;
  const auto index = static_cast<std::size_t>(scancode);
  // Modifiers are tracked only to see the host's combinations and Ctrl+letter.
  switch (scancode) {
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
      held_[index] = pressed;
      return r;
    default:
      break;
  }
  if (swallowed_[index]) {
    if (!pressed) swallowed_[index] = false;
    return r;
  }
  // Must follow the swallowed test, or the release would never clear the mark. Other releases are
  // dropped, as the player is given presses only.
  if (!pressed) return r;
  const HostAction action = Combination(scancode);
  if (action != HostAction::None) {
    swallowed_[index] = true;
    r.action = action;
    return r;
  }
  term::InputEvent e;
  e.kind = term::InputKind::Key;
  if (Held(SDL_SCANCODE_LCTRL) || Held(SDL_SCANCODE_RCTRL)) e.modifiers |= term::mods::kCtrl;
  // Right Alt is left out because it serves as AltGr, which selects characters; Combination does
  // accept it as Alt.
  if (Held(SDL_SCANCODE_LALT)) e.modifiers |= term::mods::kAlt;
  if (Held(SDL_SCANCODE_LSHIFT) || Held(SDL_SCANCODE_RSHIFT)) e.modifiers |= term::mods::kShift;
  for (const Named& n : kNamedKeys) {
    if (n.scancode == scancode) e.key = n.key;
  }
  // Ctrl+C plays the Pause key, as on the terminal; a letter with Ctrl types no text.
  if (e.key == 0 && scancode == SDL_SCANCODE_C && (e.modifiers & term::mods::kCtrl)) e.key = 'c';
  // Other named keys do repeat: holding Left plays the key anew for each repeat event.
  if (e.key == 0 || (repeat && e.key == term::key::kPause)) return r;
  r.bytes = player_.Play(e);
  return r;
}

}  // namespace pc::window
