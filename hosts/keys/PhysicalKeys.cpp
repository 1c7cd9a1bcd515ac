/*
 * Turns a key's position on the board, given as a Usage, into its scan code set 1 make code and
 * the flag for the E0h prefix. A constant table pairs the two, and one lookup walks it; nothing is
 * kept between calls. What a key types plays no part: KeyY gives 15h whichever letter the layout
 * puts there. Pause and Print Screen have no row, as their longer sequences do not fit one make
 * code with a flag.
 */
#include "hosts/keys/PhysicalKeys.h"

namespace pc::keys {
namespace {

// One row of the table. Two usages may share a key, as Backslash and IntlHash both give 2Bh, so a
// scan code does not lead back to a single usage.
struct Entry {
  Usage usage;
  // Rows that leave out the second value are keys without the prefix. The flag is what tells keys
  // with equal make codes apart: 1Ch alone is Enter, 1Ch with it is NumpadEnter.
  PhysicalKey key;
};

// The 102-key board, key by key.
constexpr Entry kKeys[] = {
    {Usage::Escape, {0x01}},
    {Usage::Digit1, {0x02}},
    {Usage::Digit2, {0x03}},
    {Usage::Digit3, {0x04}},
    {Usage::Digit4, {0x05}},
    {Usage::Digit5, {0x06}},
    {Usage::Digit6, {0x07}},
    {Usage::Digit7, {0x08}},
    {Usage::Digit8, {0x09}},
    {Usage::Digit9, {0x0A}},
    {Usage::Digit0, {0x0B}},
    {Usage::Minus, {0x0C}},
    {Usage::Equal, {0x0D}},
    {Usage::Backspace, {0x0E}},
    {Usage::Tab, {0x0F}},
    {Usage::KeyQ, {0x10}},
    {Usage::KeyW, {0x11}},
    {Usage::KeyE, {0x12}},
    {Usage::KeyR, {0x13}},
    {Usage::KeyT, {0x14}},
    {Usage::KeyY, {0x15}},
    {Usage::KeyU, {0x16}},
    {Usage::KeyI, {0x17}},
    {Usage::KeyO, {0x18}},
    {Usage::KeyP, {0x19}},
    {Usage::BracketLeft, {0x1A}},
    {Usage::BracketRight, {0x1B}},
    {Usage::Enter, {0x1C}},
    {Usage::ControlLeft, {0x1D}},
    {Usage::KeyA, {0x1E}},
    {Usage::KeyS, {0x1F}},
    {Usage::KeyD, {0x20}},
    {Usage::KeyF, {0x21}},
    {Usage::KeyG, {0x22}},
    {Usage::KeyH, {0x23}},
    {Usage::KeyJ, {0x24}},
    {Usage::KeyK, {0x25}},
    {Usage::KeyL, {0x26}},
    {Usage::Semicolon, {0x27}},
    {Usage::Quote, {0x28}},
    {Usage::Backquote, {0x29}},
    {Usage::ShiftLeft, {0x2A}},
    {Usage::Backslash, {0x2B}},
    {Usage::IntlHash, {0x2B}},  // the same key, as an ISO board reports it
    {Usage::KeyZ, {0x2C}},
    {Usage::KeyX, {0x2D}},
    {Usage::KeyC, {0x2E}},
    {Usage::KeyV, {0x2F}},
    {Usage::KeyB, {0x30}},
    {Usage::KeyN, {0x31}},
    {Usage::KeyM, {0x32}},
    {Usage::Comma, {0x33}},
    {Usage::Period, {0x34}},
    {Usage::Slash, {0x35}},
    {Usage::ShiftRight, {0x36}},
    {Usage::NumpadMultiply, {0x37}},
    {Usage::AltLeft, {0x38}},
    {Usage::Space, {0x39}},
    {Usage::CapsLock, {0x3A}},
    {Usage::F1, {0x3B}},
    {Usage::F2, {0x3C}},
    {Usage::F3, {0x3D}},
    {Usage::F4, {0x3E}},
    {Usage::F5, {0x3F}},
    {Usage::F6, {0x40}},
    {Usage::F7, {0x41}},
    {Usage::F8, {0x42}},
    {Usage::F9, {0x43}},
    {Usage::F10, {0x44}},
    {Usage::NumLock, {0x45}},
    {Usage::ScrollLock, {0x46}},
    {Usage::Numpad7, {0x47}},
    {Usage::Numpad8, {0x48}},
    {Usage::Numpad9, {0x49}},
    {Usage::NumpadSubtract, {0x4A}},
    {Usage::Numpad4, {0x4B}},
    {Usage::Numpad5, {0x4C}},
    {Usage::Numpad6, {0x4D}},
    {Usage::NumpadAdd, {0x4E}},
    {Usage::Numpad1, {0x4F}},
    {Usage::Numpad2, {0x50}},
    {Usage::Numpad3, {0x51}},
    {Usage::Numpad0, {0x52}},
    {Usage::NumpadDecimal, {0x53}},
    {Usage::IntlBackslash, {0x56}},  // < > | left of Y on the German board
    {Usage::F11, {0x57}},
    {Usage::F12, {0x58}},
    {Usage::NumpadEnter, {0x1C, true}},
    {Usage::ControlRight, {0x1D, true}},
    {Usage::NumpadDivide, {0x35, true}},
    {Usage::AltRight, {0x38, true}},  // AltGr
    {Usage::Home, {0x47, true}},
    {Usage::ArrowUp, {0x48, true}},
    {Usage::PageUp, {0x49, true}},
    {Usage::ArrowLeft, {0x4B, true}},
    {Usage::ArrowRight, {0x4D, true}},
    {Usage::End, {0x4F, true}},
    {Usage::ArrowDown, {0x50, true}},
    {Usage::PageDown, {0x51, true}},
    {Usage::Insert, {0x52, true}},
    {Usage::Delete, {0x53, true}},
    {Usage::MetaLeft, {0x5B, true}},
    {Usage::MetaRight, {0x5C, true}},
    {Usage::ContextMenu, {0x5D, true}},
};

}  // namespace

PhysicalKey Set1KeyFor(Usage usage) {
  // The rows run by scan code, plain keys before extended ones, so the search compares usages and
  // relies on no order. Should a usage be listed twice, the first row wins.
  for (const Entry& e : kKeys) {
    if (e.usage == usage) return e.key;
  }
  // A usage without a row gives an empty key; KeyPlayer.cpp takes make code 0 as no key, so
  // callers should test for it before sending anything.
  return {};
}

}  // namespace pc::keys
