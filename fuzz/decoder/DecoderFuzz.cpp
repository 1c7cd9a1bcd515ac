// The input decoder on any bytes arriving at any times.
//
// Input: one byte of settings (bit 0: keyboard protocol on; bits 1-2: the key table of
// no terminal, xterm, rxvt-unicode or st from terminfo; bit 3: a table made of the next
// bytes instead: a count, then for each a length, that many bytes after ESC, a key
// number and modifiers), then operations until the end. An operation byte: bits 0-1
// say when it happens (0 the same time as the last, 1 later by the next byte in ms, 2 at
// the next eight bytes as a time, 3 earlier by the next byte in ms), bit 2 makes it a
// Poll instead of a Feed, bits 3-7 are the number of bytes fed (they follow).
//
// Checked: the events are well-formed; a chunk gives the same events as its bytes fed
// one call each at the same time; there are never more events than bytes so far; and
// MillisecondsUntilTimeout tells the truth: Poll settles what it says is due and
// nothing else, within the timeout nothing is settled a millisecond early and the
// sequence is at the moment it says, and -1 means Poll has nothing to settle at any time.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "hosts/terminal/InputDecoder.h"
#include "hosts/terminal/TerminfoKeys.h"

namespace {

using fuzz::Require;
using pc::keys::InputEvent;
using pc::keys::InputKind;
using pc::keys::KeyAction;
using pc::keys::MouseAction;
using pc::term::InputDecoder;

constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

using pc::term::KeySequence;

// Read once: the fuzzer runs millions of inputs.
const std::vector<KeySequence>& TerminalTable(int which) {
  static const std::vector<KeySequence> tables[4] = {
      {},
      pc::term::TerminfoKeys("xterm-256color"),
      pc::term::TerminfoKeys("rxvt-unicode-256color"),
      pc::term::TerminfoKeys("st-256color"),
  };
  return tables[which & 3];
}

std::vector<KeySequence> MadeTable(fuzz::FuzzInput& in) {
  std::vector<KeySequence> table;
  for (int n = in.Byte() % 8; n > 0; --n) {
    KeySequence k;
    k.bytes = "\x1b";
    for (int length = in.Byte() % 16; length > 0; --length) k.bytes += static_cast<char>(in.Byte());
    k.key = 1 + in.U32() % 0x10FFFF;
    k.modifiers = in.Byte();
    table.push_back(k);
  }
  return table;
}

// Times wrap around at the 64-bit limits rather than overflow.
std::int64_t Plus(std::int64_t time, std::int64_t delta) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(time) +
                                   static_cast<std::uint64_t>(delta));
}

void CheckEvent(const InputEvent& e) {
  switch (e.kind) {
    case InputKind::Text:
      Require(e.key >= 0x20 && e.key != 0x7F && e.key <= 0x10FFFF, "text is a character");
      Require(e.key < 0xD800 || e.key > 0xDFFF, "text is not a surrogate");
      break;
    case InputKind::Key:
      Require(e.key != 0 && e.key <= 0x10FFFF, "a key has a number");
      Require(e.action == KeyAction::Press || e.action == KeyAction::Repeat ||
                  e.action == KeyAction::Release,
              "a key action is press, repeat or release");
      break;
    case InputKind::Mouse:
      Require(e.button <= pc::keys::kNoButton, "a mouse button is 0 to 3");
      Require(e.mouseAction == MouseAction::Press || e.mouseAction == MouseAction::Release ||
                  e.mouseAction == MouseAction::Motion,
              "a mouse action is press, release or motion");
      Require(e.mouseAction != MouseAction::Press || e.button != pc::keys::kNoButton,
              "a press names a button");
      break;
    case InputKind::KeyboardFlags:
    case InputKind::DeviceAttributes:
    case InputKind::FocusIn:
    case InputKind::FocusOut:
    case InputKind::WheelUp:
    case InputKind::WheelDown:
      break;
    default:
      fuzz::Fail("an event of no known kind");
  }
}

// How the wait is reckoned across the 64-bit limits is the decoder's affair; what it
// says must hold wherever the times leave no doubt.
void CheckTimeout(const InputDecoder& decoder, std::int64_t now) {
  const std::int64_t wait = decoder.MillisecondsUntilTimeout(now);
  Require(wait >= -1, "the wait is -1 or more");
  std::vector<InputEvent> out;
  InputDecoder polled = decoder;
  polled.Poll(now, out);
  if (wait == 0) {
    // Bytes given back may start a sequence of their own, but none that is due now.
    Require(polled.MillisecondsUntilTimeout(now) != 0, "what is due is settled");
  } else {
    Require(out.empty(), "nothing is settled before it is due");
  }
  if (wait < 0) {
    InputDecoder later = decoder;
    later.Poll(kLatest, out);
    Require(out.empty() && later.MillisecondsUntilTimeout(kLatest) == -1,
            "nothing waiting means nothing to settle");
    return;
  }
  std::int64_t due = 0;
  if (wait == 0 || wait > InputDecoder::kEscapeTimeoutMs || __builtin_add_overflow(now, wait, &due))
    return;
  InputDecoder early = decoder;
  early.Poll(due - 1, out);
  Require(out.empty(), "nothing is settled a millisecond before the timeout");
  Require(early.MillisecondsUntilTimeout(due - 1) == 1, "a millisecond before, one to go");
  InputDecoder onTime = decoder;
  onTime.Poll(due, out);
  Require(onTime.MillisecondsUntilTimeout(due) != 0, "at the timeout the sequence is settled");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::uint8_t settings = in.Byte();
  const bool protocol = (settings & 1) != 0;
  const std::vector<KeySequence> table =
      (settings & 8) != 0 ? MadeTable(in) : TerminalTable(settings >> 1);
  InputDecoder chunked;
  InputDecoder bytewise;
  chunked.SetKeyboardProtocol(protocol);
  bytewise.SetKeyboardProtocol(protocol);
  chunked.SetKeySequences(table);
  bytewise.SetKeySequences(table);
  std::int64_t now = 0;
  std::vector<InputEvent> a;
  std::vector<InputEvent> b;
  std::size_t bytesFed = 0;
  std::size_t eventsOut = 0;
  while (!in.Empty()) {
    const std::uint8_t op = in.Byte();
    switch (op & 3) {
      case 1:
        now = Plus(now, in.Byte());
        break;
      case 2:
        now = static_cast<std::int64_t>(in.U64());
        break;
      case 3:
        now = Plus(now, -std::int64_t{in.Byte()});
        break;
      default:
        break;
    }
    a.clear();
    b.clear();
    if ((op & 4) != 0) {
      chunked.Poll(now, a);
      bytewise.Poll(now, b);
    } else {
      std::size_t count = 0;
      const std::uint8_t* bytes = in.Take(op >> 3, count);
      chunked.Feed(bytes, count, now, a);
      if (count == 0) bytewise.Feed(bytes, 0, now, b);
      for (std::size_t i = 0; i < count; ++i) bytewise.Feed(bytes + i, 1, now, b);
      bytesFed += count;
    }
    eventsOut += a.size();
    Require(eventsOut <= bytesFed, "never more events than bytes");
    Require(a == b, "a chunk decodes as its bytes one by one");
    for (const InputEvent& e : a) CheckEvent(e);
    CheckTimeout(chunked, now);
  }
  return 0;
}
