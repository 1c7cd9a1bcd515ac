#include "screen/Frames.h"

#include "platform/Cp437.h"
#include "screen/Screen.h"

namespace {

struct FrameChars {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

constexpr FrameChars kDoubleChars{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};  // ╔ ╗ ╚ ╝ ═ ║
constexpr FrameChars kSingleChars{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};  // ┌ ┐ └ ┘ ─ │

// Room the top edge keeps free around the title: it is shown whole only when it leaves
// twelve cells of edge.
constexpr std::int32_t kTitleMargin = 12;

// Positions wrap at 16 bits like everything else the clip operations see.
std::int16_t At(std::int16_t base, std::int32_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(base) +
                                   static_cast<std::uint32_t>(offset));
}

ShortString ShortenTitle(const ShortString& title, std::uint16_t width) {
  const std::int32_t length = static_cast<std::int32_t>(title.Length());
  const std::int32_t room = std::int32_t{width} - kTitleMargin;
  if (length <= room) return title;
  if (room <= 0) return ShortString{};
  ShortString shortened;
  if (room <= 3) {
    for (std::int32_t i = 0; i < room; ++i) shortened.Append('.');
    return shortened;
  }
  // room < length ≤ 255 here, so the result fits.
  shortened = title.Substring(0, static_cast<std::size_t>(room - 3));
  shortened.Append("..."_cp437);
  return shortened;
}

void DrawFrame(const FrameChars& chars, std::int16_t x, std::int16_t y, std::uint16_t height,
               std::uint16_t width, const ShortString& title, std::uint8_t attribute) {
  const std::int16_t left = At(x, -1);
  const std::int16_t right = At(x, width);
  const std::int16_t top = At(y, -1);
  const std::int16_t bottom = At(y, height);

  PutCell(left, top, chars.topLeft, attribute);
  PutCell(right, top, chars.topRight, attribute);
  PutCell(left, bottom, chars.bottomLeft, attribute);
  PutCell(right, bottom, chars.bottomRight, attribute);

  FillRect(x, top, 1, width, chars.horizontal, attribute);
  FillRect(x, bottom, 1, width, chars.horizontal, attribute);
  FillRect(left, y, height, 1, chars.vertical, attribute);
  FillRect(right, y, height, 1, chars.vertical, attribute);

  const ShortString shown = ShortenTitle(title, width);

  // The interior goes after the frame and before the title: the fill never touches the
  // frame, and the title always sits on top of the edge.
  FillRect(x, y, height, width, ' ', attribute);

  // Three writes rather than one joined string: a title of 255 characters plus its two
  // brackets would not fit in one.
  const auto length = static_cast<std::int32_t>(shown.Length());
  const std::int16_t start = At(x, width / 2 - (length + 2) / 2);
  WriteText(start, top, "["_cp437, attribute);
  WriteText(At(start, 1), top, shown, attribute);
  WriteText(At(start, 1 + length), top, "]"_cp437, attribute);
}

}  // namespace

void DrawDoubleFrame(std::int16_t x, std::int16_t y, std::uint16_t height, std::uint16_t width,
                     ShortString title, std::uint8_t attribute) {
  DrawFrame(kDoubleChars, x, y, height, width, title, attribute);
}

void DrawSingleFrame(std::int16_t x, std::int16_t y, std::uint16_t height, std::uint16_t width,
                     ShortString title, std::uint8_t attribute) {
  DrawFrame(kSingleChars, x, y, height, width, title, attribute);
}
