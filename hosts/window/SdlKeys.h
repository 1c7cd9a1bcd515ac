#pragma once
// SDL's scancodes as USB usage numbers: SDL numbers the keyboard page's keys by their
// usage already; its own AltGr (SDL_SCANCODE_MODE, where a desktop reports AltGr so) is
// the right Alt key, and what lies outside the page is no key of the PC's.

#include <SDL2/SDL_scancode.h>

#include "hosts/keys/PhysicalKeys.h"

namespace pc::window {

inline keys::Usage UsageOf(SDL_Scancode scancode) {
  if (scancode == SDL_SCANCODE_MODE) return keys::Usage::AltRight;
  if (scancode <= SDL_SCANCODE_UNKNOWN || static_cast<std::size_t>(scancode) >= keys::kUsageCount)
    return keys::Usage::None;
  return static_cast<keys::Usage>(scancode);
}

}  // namespace pc::window
