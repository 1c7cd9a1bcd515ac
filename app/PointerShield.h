#pragma once
// A full-screen layer that, while shown, swallows the pointer so that no view below it
// reacts, and draws nothing but the pointer mark. The shell creates it hidden and
// nothing shows it; it is there for modal views to come.

#include "views/View.h"

class PointerShield : public View {
 public:
  /// Null when memory runs short.
  static PointerShield* Init(View* parent, std::int16_t x, std::int16_t y, std::int16_t height,
                             std::int16_t width);

  void Draw() override;
  bool HandlePointer() override;

 protected:
  PointerShield() = default;
  ~PointerShield() = default;
};
