// The input thread: terminal bytes through the decoder and the key player into the
// keyboard controller and the mouse driver, then an interrupt request to the main thread.
// Before it starts, the terminal's keys from terminfo and the keyboard protocol query.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "hosts/keys/KeyPlayer.h"
#include "hosts/keys/MouseReportGate.h"
#include "hosts/terminal/InputDecoder.h"
#include "hosts/terminal/TerminfoKeys.h"
#include "hosts/terminal/private/HostState.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace pc::terminal_host {
namespace {

constexpr std::int64_t kQueryTimeoutMs = 100;
// How often a held mouse report asks whether the program has seen the one before it: a
// small part of the program's pass (21.7 ms).
constexpr std::int64_t kMouseHeldMs = 1;
constexpr char kQueryBytes[] = "\x1b[?u\x1b[c";
// How often keys held for the program look for its keyboard handler: a key typed at the
// start is late by no more than this.
constexpr std::int64_t kHeldKeysCheckMs = 2;

std::int64_t NowMs() {
  return MonotonicNs() / 1'000'000;
}

// The keys typed before the program's keyboard handler is in place (while the host
// waits for the terminal's answers at start, and after, until the program installs it),
// for the program: the power-on handler would drop them. Fixed in size: what does not
// fit is dropped, event by event, as the keyboard's own queue drops what it cannot take
// (and that queue holds far fewer keys).
class HeldKeys {
 public:
  void Add(const keys::InputEvent& e) {
    if (count_ < kCapacity) keys_[count_++] = e;
  }
  bool Empty() const { return count_ == 0; }
  const keys::InputEvent* Data() const { return keys_.data(); }
  std::size_t Count() const { return count_; }
  void Clear() { count_ = 0; }

 private:
  static constexpr std::size_t kCapacity = 1024;
  std::array<keys::InputEvent, kCapacity> keys_{};
  std::size_t count_ = 0;
};

class InputPump {
 public:
  void SetKeyboardProtocol(bool on) {
    decoder_.SetKeyboardProtocol(on);
    player_.SetKeyboardProtocol(on);
  }
  term::InputDecoder& Decoder() { return decoder_; }
  /// The keyboard handler the machine starts with: keys wait while it is in place.
  void SetPowerOnKeyboard(InterruptHandler handler) { powerOnKeyboard_ = handler; }

  // Hands the events to the devices, the keys only once the program takes them; true
  // when anything was queued.
  bool Deliver(const keys::InputEvent* events, std::size_t count) {
    bool queued = Release();
    for (std::size_t i = 0; i < count; ++i) {
      const keys::InputEvent& e = events[i];
      if (e.kind == keys::InputKind::Mouse) {
        buttons_ = term::MouseButtonsAfter(buttons_, e);
        const auto x = static_cast<std::uint16_t>(std::min<int>(e.column, kScreenColumnsLast) * 8);
        const auto y = static_cast<std::uint16_t>(std::min<int>(e.row, kScreenRowsLast) * 8);
        mouse_.Offer({x, y, buttons_});
      } else if (!ProgramTakesKeys()) {
        held_.Add(e);
      } else {
        queued = Play(e) || queued;
      }
    }
    return PassMouse() || queued;
  }

  /// Keys are waiting for the program's keyboard handler.
  bool Holding() const { return !held_.Empty(); }

  // The keys held so far, once the program's handler is in place; true when any was
  // queued.
  bool Release() {
    if (held_.Empty() || !ProgramTakesKeys()) return false;
    bool queued = false;
    for (std::size_t i = 0; i < held_.Count(); ++i) queued = Play(held_.Data()[i]) || queued;
    held_.Clear();
    return queued;
  }

  // The mouse reports the program may have now (MouseReportGate.h); true when any went.
  bool PassMouse() {
    return mouse_.Pass(MouseReportsSeen, [](const keys::MouseReport& r) {
      return QueueMouseReport(r.x, r.y, r.buttons);
    });
  }
  bool HoldingMouse() const { return mouse_.Holding(); }

 private:
  bool ProgramTakesKeys() {
    // Once it has, it does: at its end it puts the power-on handler back.
    takesKeys_ = takesKeys_ || GetVector(kKeyboardVector) != powerOnKeyboard_;
    return takesKeys_;
  }

  bool Play(const keys::InputEvent& e) {
    const keys::ScanBytes s = player_.Play(e);
    if (s.count == 0) return false;
    QueueKeyboardBytes(s.bytes, static_cast<std::size_t>(s.count));
    return true;
  }

  static constexpr int kScreenColumnsLast = 79;
  static constexpr int kScreenRowsLast = 24;
  term::InputDecoder decoder_;
  keys::KeyPlayer player_;
  std::uint16_t buttons_ = 0;
  InterruptHandler powerOnKeyboard_ = nullptr;
  bool takesKeys_ = false;
  HeldKeys held_;
  keys::MouseReportGate mouse_;
};

InputPump gInput;

// Sends the keyboard protocol query and waits for the answers: a flags reply means the
// protocol is there; the device attributes reply (which every terminal sends) ends the
// wait; a terminal that answers nothing gets kQueryTimeoutMs. What is typed meanwhile is
// kept for the program.
bool QueryKeyboardProtocol() {
  WriteAll(STDOUT_FILENO, kQueryBytes, sizeof kQueryBytes - 1);
  const std::int64_t deadline = NowMs() + kQueryTimeoutMs;
  bool supported = false;
  std::vector<keys::InputEvent> events;
  for (;;) {
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    std::uint8_t buffer[512];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    events.clear();
    gInput.Decoder().Feed(buffer, static_cast<std::size_t>(n), NowMs(), events);
    bool done = false;
    for (const keys::InputEvent& e : events) {
      if (e.kind == keys::InputKind::KeyboardFlags) {
        supported = true;
      } else if (e.kind == keys::InputKind::DeviceAttributes) {
        done = true;
      } else {
        gInput.Deliver(&e, 1);  // the keys are held: the program has no handler yet
      }
    }
    if (done) {
      g.answersQueries.store(true);
      break;
    }
  }
  return supported;
}

}  // namespace

void PrepareInput() {
  gInput.SetPowerOnKeyboard(GetVector(kKeyboardVector));
  gInput.Decoder().SetKeySequences(term::TerminfoKeys(getenv("TERM")));
  if (QueryKeyboardProtocol()) {
    PushKeyboardProtocol();
    gInput.SetKeyboardProtocol(true);
  }
}

void InputLoop() {
  std::vector<keys::InputEvent> events;
  std::uint8_t buffer[4096];
  AnswerScanner drain;
  for (;;) {
    std::int64_t wait = gInput.Decoder().MillisecondsUntilTimeout(NowMs());
    // Held keys go to the program as soon as it has its keyboard handler.
    if (gInput.Holding() && (wait < 0 || wait > kHeldKeysCheckMs)) wait = kHeldKeysCheckMs;
    // A held mouse report goes once the program has looked: ask again soon.
    if (gInput.HoldingMouse() && (wait < 0 || wait > kMouseHeldMs)) wait = kMouseHeldMs;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, wait < 0 ? -1 : static_cast<int>(wait));
    events.clear();
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && g.draining.load() && g.terminalFd >= 0) {
      // On the way out nothing more is the program's: the leave reads up to the
      // terminal's answer, and what comes after it is flushed, not read here.
      const timespec pause{0, 2'000'000};
      nanosleep(&pause, nullptr);
      continue;
    }
    if (ready > 0) {
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EIO && InBackground()) {
        // A background read is refused (SIGTTIN is blocked here) until the shell hands
        // the terminal back; that is not the terminal going away.
        const timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
        continue;
      }
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
      if (n > 0 && g.draining.load()) {
        // Read as the way out began (or the leave has no descriptor of its own to read
        // with): dropped, and the leave told when the answer was among it.
        if (drain.Feed(buffer, static_cast<std::size_t>(n))) g.drainAnswered.store(true);
        continue;
      }
      drain = {};
      if (n > 0) gInput.Decoder().Feed(buffer, static_cast<std::size_t>(n), NowMs(), events);
    } else {
      gInput.Decoder().Poll(NowMs(), events);
    }
    if (gInput.Deliver(events.data(), events.size())) signal_clock::RaiseInterruptRequest();
  }
  // The terminal went away: end as a hangup would.
  signal_clock::SignalProcessor(SIGHUP);
}

}  // namespace pc::terminal_host
