#pragma once
// Framed boxes with a bracketed title centred in the top edge. (x, y, height, width) is
// the interior; the frame is the ring of cells just outside it. Everything goes
// through the clipped cell operations, in the order frame, interior fill, title.

#include <cstdint>

#include "platform/CountedString.h"

void DrawDoubleFrame(std::int16_t x, std::int16_t y, std::uint16_t height, std::uint16_t width,
                     ShortString title, std::uint8_t attribute);
void DrawSingleFrame(std::int16_t x, std::int16_t y, std::uint16_t height, std::uint16_t width,
                     ShortString title, std::uint8_t attribute);
