#pragma once
// Decoded terminal events written briefly, for the decoder's and the key player's tables.

#include <cstdint>

#include "platform/terminal/InputDecoder.h"

namespace pc::term {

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

}  // namespace pc::term
