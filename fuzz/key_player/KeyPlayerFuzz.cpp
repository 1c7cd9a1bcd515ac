// The decoder and the key player together, as the terminal host's input thread runs
// them: any bytes in, scan code set 1 bytes out.
//
// Input: one byte of settings (bit 0: the terminal speaks the keyboard protocol), then
// chunks until the end: a byte of milliseconds since the last chunk, a byte whose low
// five bits are the chunk's length, and the chunk. The decoder is polled before each.
//
// Checked for every event's bytes: E0h always has a key code after it in the same
// event, E1h comes only as the whole Pause sequence, no code is 00h or 80h, and the
// bytes fit the player's buffer. Keys the player presses itself (a stroke without the
// protocol) are released within the same event, and never released before they were
// pressed. A key reported released with the protocol breaks exactly the keys its press
// would have made.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "hosts/keys/KeyPlayer.h"
#include "hosts/terminal/InputDecoder.h"

namespace {

using fuzz::Require;
using pc::keys::InputEvent;
using pc::keys::InputKind;
using pc::keys::KeyAction;
using pc::keys::ScanBytes;

struct Code {
  bool extended;
  std::uint8_t make;  // without the break bit
  bool release;
};

/// The key codes of one event's bytes, the Pause sequence left out; fails on bytes
/// that are not whole codes.
std::vector<Code> Codes(const ScanBytes& out) {
  Require(out.count >= 0 && out.count < ScanBytes::kCapacity, "the bytes fit the buffer");
  std::vector<Code> codes;
  for (int i = 0; i < out.count;) {
    const std::uint8_t b = out.bytes[i];
    if (b == 0xE1) {
      bool whole = i + 6 <= out.count;
      for (int k = 0; whole && k < 6; ++k) whole = out.bytes[i + k] == pc::keys::kPauseSequence[k];
      Require(whole, "E1h only as the whole Pause sequence");
      i += 6;
      continue;
    }
    Code c{false, 0, false};
    std::uint8_t code = b;
    if (b == pc::keys::scan::kExtended) {
      Require(i + 1 < out.count, "no dangling E0h");
      code = out.bytes[i + 1];
      Require(code != 0xE0 && code != 0xE1, "E0h is followed by a key code");
      c.extended = true;
      i += 2;
    } else {
      i += 1;
    }
    c.make = code & 0x7F;
    c.release = (code & 0x80) != 0;
    Require(c.make != 0, "no key code 00h");
    codes.push_back(c);
  }
  return codes;
}

class KeysDown {
 public:
  bool Down(const Code& c) const { return down_[c.extended][c.make]; }
  void Apply(const Code& c) { down_[c.extended][c.make] = !c.release; }

 private:
  bool down_[2][128] = {};
};

void CheckEvent(pc::keys::KeyPlayer& player, const InputEvent& e, KeysDown& keys) {
  // What its press would have played, asked of a copy before the player moves on.
  pc::keys::KeyPlayer beforehand = player;
  const std::vector<Code> codes = Codes(player.Play(e));
  const bool physical = player.KeyboardProtocol() && e.kind == InputKind::Key && e.protocolReport;
  if (!physical) {
    // A stroke of its own: whatever it presses, it lets go of again, in order.
    KeysDown before = keys;
    for (const Code& c : codes) {
      Require(!c.release || keys.Down(c), "no break without its make");
      keys.Apply(c);
    }
    for (const Code& c : codes) {
      Require(before.Down(c) || !keys.Down(c), "a stroke releases the keys it pressed");
    }
    return;
  }
  if (e.action == KeyAction::Release) {
    InputEvent press = e;
    press.action = KeyAction::Press;
    std::vector<Code> makes = Codes(beforehand.Play(press));
    std::vector<Code> breaks = codes;
    for (const Code& c : breaks) Require(c.release, "a release only breaks");
    // The Pause key has no break code (nor any make among the codes); every other key
    // breaks what its press made, so that none is left held.
    bool same = breaks.size() == makes.size();
    for (const Code& c : breaks) {
      bool found = false;
      for (const Code& m : makes) found = found || (m.extended == c.extended && m.make == c.make);
      same = same && found;
    }
    Require(same, "a release breaks the keys its press made");
  } else {
    for (const Code& c : codes) Require(!c.release, "a press or repeat only makes");
  }
  for (const Code& c : codes) keys.Apply(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const bool protocol = (in.Byte() & 1) != 0;
  pc::term::InputDecoder decoder;
  pc::keys::KeyPlayer player;
  decoder.SetKeyboardProtocol(protocol);
  player.SetKeyboardProtocol(protocol);
  KeysDown keys;
  std::int64_t now = 1000;
  std::vector<InputEvent> events;
  while (!in.Empty()) {
    now += in.Byte();
    std::size_t count = 0;
    const std::uint8_t* bytes = in.Take(in.Byte() & 31, count);
    events.clear();
    decoder.Poll(now, events);
    decoder.Feed(bytes, count, now, events);
    for (const InputEvent& e : events) CheckEvent(player, e, keys);
  }
  // Whatever was left unfinished settles too.
  events.clear();
  decoder.Poll(now + pc::term::InputDecoder::kEscapeTimeoutMs, events);
  for (const InputEvent& e : events) CheckEvent(player, e, keys);
  return 0;
}
