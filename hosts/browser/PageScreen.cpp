/*
 * Packs changed pixels for the canvas and compares text cells, two bytes each, character first;
 * the completion text is published through its length.
 */
#include "hosts/browser/PageScreen.h"

#include <algorithm>
#include <atomic>

namespace pc::browser {
namespace {

std::uint8_t completion[vga::kColumns];
std::atomic<std::size_t> completionLength{0};

}  // namespace

int PackRgba(const vga::Pixels& pixels, const vga::PixelRect& rect, std::uint8_t* out) {
  if (rect.Empty()) return 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    const std::uint32_t* row = pixels.data() + y * vga::kScreenWidth;
    for (int x = rect.left; x < rect.right; ++x) {
      // 0x0000AA becomes the bytes 00 00 AA FF: alpha is always opaque.
      const std::uint32_t p = row[x];
      *out++ = static_cast<std::uint8_t>(p >> 16);
      *out++ = static_cast<std::uint8_t>(p >> 8);
      *out++ = static_cast<std::uint8_t>(p);
      *out++ = 0xFF;
    }
  }
  return (rect.right - rect.left) * (rect.bottom - rect.top);
}

bool IsBlank(const std::uint8_t* cells) {
  // Cell 0 sets the pattern: a NUL or space, in whatever attribute the rest must share.
  if (cells[0] != 0x00 && cells[0] != 0x20) return false;
  for (int i = 2; i < vga::kColumns * vga::kRows * 2; i += 2) {
    if (cells[i] != cells[0] || cells[i + 1] != cells[1]) return false;
  }
  return true;
}

void SetCompletionText(const std::uint8_t* text, std::size_t length) {
  length = std::min(length, sizeof completion);
  std::copy(text, text + length, completion);
  // Stored last, so a reader that acquires this length also sees the bytes copied above.
  completionLength.store(length, std::memory_order_release);
}

bool ShowsCompletion(const std::uint8_t* cells) {
  const std::size_t length = completionLength.load(std::memory_order_acquire);
  // An empty text would match any screen.
  if (length == 0) return false;
  for (int row = 0; row < vga::kRows; ++row) {
    const std::uint8_t* line = cells + row * vga::kColumns * 2;
    // A 78-character text in 80 columns starts at 0, 1 or 2.
    for (std::size_t column = 0; column + length <= vga::kColumns; ++column) {
      std::size_t i = 0;
      while (i < length && line[(column + i) * 2] == completion[i]) ++i;
      if (i == length) return true;
    }
  }
  return false;
}

}  // namespace pc::browser
