#pragma once
// Key events written briefly, for the tables of the terminal's decoder and the key player.

#include <cstdint>

#include "hosts/keys/KeyEvents.h"

namespace pc::keys {

/// A key; `report` marks one that came through the keyboard protocol's reports.
inline InputEvent Key(std::uint32_t k, std::uint8_t m = 0, KeyAction a = KeyAction::Press,
                      bool report = false) {
  InputEvent e;
  e.kind = InputKind::Key;
  e.key = k;
  e.modifiers = m;
  e.action = a;
  e.protocolReport = report;
  return e;
}

/// A character the terminal sent as text.
inline InputEvent Text(std::uint32_t cp, std::uint8_t m = 0) {
  InputEvent e;
  e.kind = InputKind::Text;
  e.key = cp;
  e.modifiers = m;
  return e;
}

}  // namespace pc::keys
