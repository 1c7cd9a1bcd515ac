#pragma once
// Key codes: what the layout hands on for a key. 0 to 255 are characters, looked up in
// CharTable; ControlKeyBase + n are control keys; NavigationKeyBase + n the cursor block.

#include <cstdint>

using KeyCode = std::int32_t;

inline constexpr KeyCode ControlKeyBase = 1000000;
inline constexpr KeyCode NavigationKeyBase = 4000000;

inline constexpr KeyCode KeyEscape = ControlKeyBase + 0;
inline constexpr KeyCode KeyReturn = ControlKeyBase + 5;
inline constexpr KeyCode KeyBackspace = ControlKeyBase + 7;

inline constexpr KeyCode KeyUp = NavigationKeyBase + 0;
inline constexpr KeyCode KeyDown = NavigationKeyBase + 1;
inline constexpr KeyCode KeyLeft = NavigationKeyBase + 2;
inline constexpr KeyCode KeyRight = NavigationKeyBase + 3;
inline constexpr KeyCode KeyPageUp = NavigationKeyBase + 4;
inline constexpr KeyCode KeyPageDown = NavigationKeyBase + 5;
inline constexpr KeyCode KeyInsert = NavigationKeyBase + 6;
inline constexpr KeyCode KeyDelete = NavigationKeyBase + 7;
inline constexpr KeyCode KeyHome = NavigationKeyBase + 8;
inline constexpr KeyCode KeyEnd = NavigationKeyBase + 9;

/// The character of each character code (code page 437): space, A a B b … Z z,
/// Ä ä Ö ö Ü ü ß, the digits 1–9 and 0, then punctuation; 102 to 255 are spaces.
extern const std::uint8_t CharTable[256];
