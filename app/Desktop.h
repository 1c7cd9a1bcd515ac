#pragma once
// The root of the view tree: fills the screen with the desktop pattern wherever no
// window covers it, hands keys to the optional DesktopKeyHook, and takes the focus when
// the user clicks on a bare part of the screen.

#include "views/View.h"
#include "widgets/Style.h"

class Desktop : public View {
 public:
  /// A 25×80 view at (0, 0) without a parent. Null when memory runs short.
  static Desktop* Init(const DesktopStyle* style);

  void Draw() override;
  void HandleKey(KeyCode key) override;
  bool HandlePointer() override;

  const DesktopStyle* style = nullptr;  // 0 fill character, 1 fill attribute

 protected:
  Desktop() = default;
  ~Desktop() = default;
};
