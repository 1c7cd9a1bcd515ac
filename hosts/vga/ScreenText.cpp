/*
 * Turns video memory and the display state into a single text and back. The encoder writes a
 * fixed-length block of hex digits and then a tail of numbers; the decoder relies on that length
 * to find the tail without searching for it. A change to the tail's format has to be made in both
 * functions.
 */
#include "hosts/vga/ScreenText.h"

#include <cstdio>

namespace pc::vga {
namespace {

constexpr int kCellBytes = kColumns * kRows * 2;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeScreenText(const std::uint8_t* cells, const TextState& state) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The longest tail, " cursor 1 65535 255 255 blink 1 1", has 33 characters, so it fits this
  // reserve and the 64-byte buffer.
  text.reserve(kCellBytes * 2 + 48);
  for (int i = 0; i < kCellBytes; ++i) {
    text += kDigits[cells[i] >> 4];
    text += kDigits[cells[i] & 15];
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, " cursor %d %u %u %u blink %d %d", state.cursorVisible ? 1 : 0,
                static_cast<unsigned>(state.cursorOffset), static_cast<unsigned>(state.cursorStart),
                static_cast<unsigned>(state.cursorEnd), state.blinkOn ? 1 : 0,
                state.cursorOn ? 1 : 0);
  return text + tail;
}

bool DecodeScreenText(const std::string& text, std::uint8_t* cells, TextState& state) {
  if (text.size() < kCellBytes * 2) return false;
  // Cells are written as they are decoded, so a bad digit further on returns false with the
  // earlier cells already replaced; `state` changes only once everything has parsed.
  for (int i = 0; i < kCellBytes; ++i) {
    const int hi = HexValue(text[static_cast<std::size_t>(i) * 2]);
    const int lo = HexValue(text[static_cast<std::size_t>(i) * 2 + 1]);
    if (hi < 0 || lo < 0) return false;
    cells[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  int visible = 0;
  unsigned offset = 0;
  unsigned start = 0;
  unsigned end = 0;
  int blink = 0;
  int cursorOn = 0;
  if (std::sscanf(text.c_str() + kCellBytes * 2, " cursor %d %u %u %u blink %d %d", &visible,
                  &offset, &start, &end, &blink, &cursorOn) != 6) {
    return false;
  }
  state.cursorVisible = visible != 0;
  state.cursorOffset = static_cast<std::uint16_t>(offset);
  state.cursorStart = static_cast<std::uint8_t>(start);
  state.cursorEnd = static_cast<std::uint8_t>(end);
  state.blinkOn = blink != 0;
  state.cursorOn = cursorOn != 0;
  return true;
}

}  // namespace pc::vga
