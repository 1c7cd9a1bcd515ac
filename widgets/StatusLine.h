#pragma once
// A one-row view showing one text of up to 80 characters, left-aligned, centred or
// right-aligned, on blanks in one attribute. The foreground replaces the text with
// SetText; a click on the line takes the focus like a click on any other widget.

#include <cstdint>

#include "platform/CountedString.h"
#include "views/View.h"
#include "widgets/Style.h"

class StatusLine : public View {
 public:
  static constexpr std::uint8_t kAlignLeft = 0;
  static constexpr std::uint8_t kAlignCentre = 1;
  static constexpr std::uint8_t kAlignRight = 2;

  /// A line of height 1, `text` cut to 80 characters; any alignment other than the
  /// three above shows no text. Null when memory runs short.
  static StatusLine* Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t width,
                          const ShortString& text, const StatusStyle* style,
                          std::uint8_t alignment);

  void Draw() override;
  bool HandlePointer() override;

  /// Replaces the text (cut to 80) and requests a redraw, under the GUI lock. Foreground.
  void SetText(const ShortString& text);

  CountedString<80> text;
  const StatusStyle* style = nullptr;  // byte 0: attribute of the whole line
  std::uint8_t alignment = kAlignLeft;

 protected:
  StatusLine() = default;
  ~StatusLine() = default;
};
