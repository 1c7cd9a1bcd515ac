/*
 * Turns report pieces into encoded file text, gathered in pending_ and passed to Write in blocks.
 */
#include "solver/TextReport.h"

#include "platform/Cp437.h"

namespace {

constexpr std::uint8_t kCarriageReturn = 13;

}  // namespace

void TextReport::AppendText(const ShortString& text) {
  for (std::size_t i = 0; i < text.Length(); ++i) {
    const std::uint8_t code = text[i];
    if (code == kCarriageReturn) {
      pending_ += encoding_ == TextEncoding::Utf8 ? "\n" : "\r\n";
    } else if (encoding_ == TextEncoding::Cp437) {
      pending_ += static_cast<char>(code);
    } else {
      char glyph[3];
      pending_.append(glyph, static_cast<std::size_t>(cp437::EncodeUtf8(code, glyph)));
    }
  }
  // Tested only after a whole piece, so a block can exceed kBlockSize but never splits a glyph.
  if (pending_.size() >= kBlockSize) {
    Write(pending_);
    pending_.clear();
  }
}

void TextReport::Finish() {
  // Going through AppendText gives this line end the chosen encoding.
  AppendText(ShortString(&kCarriageReturn, 1));
  if (!pending_.empty()) Write(pending_);
  pending_.clear();
}
