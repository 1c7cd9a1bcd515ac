#include "hosts/keys/MouseReportGate.h"

namespace pc::keys {

void MouseReportGate::Offer(const MouseReport& report) {
  // Full: the last change waiting gives way, so that a press and release are lost as a
  // pair rather than one without the other; then a change may take a move's place too.
  const bool full = count_ == kCapacity;
  if (full && Back().buttons != report.buttons) --count_;
  // A move takes the place of a move waiting before it. A change keeps its own place:
  // where a button went down or up is what the program acts on (a press on the title
  // starts a drag there, not where the drag has got to since).
  if (count_ != 0 && Back().buttons == report.buttons && (full || !BackIsChange())) {
    Back() = report;
    return;
  }
  waiting_[(first_ + count_) % kCapacity] = report;
  ++count_;
}

bool MouseReportGate::BackIsChange() const {
  const std::uint16_t before =
      count_ >= 2 ? waiting_[(first_ + count_ - 2) % kCapacity].buttons : sentButtons_;
  return waiting_[(first_ + count_ - 1) % kCapacity].buttons != before;
}

const MouseReport* MouseReportGate::Next(std::uint64_t seen) const {
  if (count_ == 0) return nullptr;
  // Moves wait too: a pass that saw a press only after the pointer had moved on would
  // take it where the pointer went, not where it went down.
  if (lastChange_ != 0 && seen < lastChange_) return nullptr;
  return &waiting_[first_];
}

void MouseReportGate::Sent(std::uint64_t number) {
  if (count_ == 0) return;
  const MouseReport& head = waiting_[first_];
  if (number != 0) {
    if (head.buttons != sentButtons_) lastChange_ = number;
    sentButtons_ = head.buttons;
  }
  first_ = (first_ + 1) % kCapacity;
  --count_;
}

}  // namespace pc::keys
