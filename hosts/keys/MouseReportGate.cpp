#include "hosts/keys/MouseReportGate.h"

namespace pc::keys {

void MouseReportGate::Offer(const MouseReport& report) {
  // Full: the last change waiting gives way, so that a press and release are lost as a
  // pair rather than one without the other.
  if (count_ == kCapacity && Back().buttons != report.buttons) --count_;
  if (count_ != 0 && Back().buttons == report.buttons) {
    Back() = report;
    return;
  }
  waiting_[(first_ + count_) % kCapacity] = report;
  ++count_;
}

const MouseReport* MouseReportGate::Next(std::uint64_t seen) const {
  if (count_ == 0) return nullptr;
  const MouseReport& head = waiting_[first_];
  const bool change = head.buttons != sentButtons_;
  if (change && lastChange_ != 0 && seen < lastChange_) return nullptr;
  return &head;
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
