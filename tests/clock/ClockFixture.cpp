/*
 * Drives the clock core with simulated time and logs what the installed interrupt handlers see.
 * Run and Sleep pick the earliest due timer or key, move `now` there and pass it to the core
 * through FireTimer or TypeKey; the handlers append to the record, which the checks at the end
 * read back. Handlers take no arguments, so they reach the shell and record through two static
 * objects shared by all tests, which the constructor must reset before it starts the core.
 */
#include "tests/clock/ClockFixture.h"

#include <algorithm>
#include <cmath>

namespace clock_test {

Record& TheRecord() {
  static Record record;
  return record;
}

FakeShell& TheShell() {
  static FakeShell shell;
  return shell;
}

namespace {

void Eoi() {
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

int handlerDepth = 0;

// The handler takes three tick periods; what comes meanwhile lands in it: keys that
// fell due, then a tick signal.
void NestATick() {
  FakeShell& shell = TheShell();
  shell.now += 3 * shell.period;
  shell.TypeKeysDue();
  shell.core->TimerFired();
}

// Vector 8: the model GUI. A pass takes the waiting keys; with `nestEnabled`, every
// third pass enables interrupts and a tick nests in it, which (the pass holding the GUI
// lock) runs no pass of its own: a pass falling due there is lost.
void GuiTimer() {
  Record& r = TheRecord();
  ++handlerDepth;
  r.maxDepth = std::max(r.maxDepth, handlerDepth);
  // `n` is kept because a nested tick raises `r.ticks` before this call goes on.
  const std::uint64_t n = ++r.ticks;
  r.events.push_back({'T', n, TheShell().now});
  Eoi();
  if (n % kBlinkEvery == 0) r.redraw = true;
  // Interrupts stay disabled, as the handler was entered: the tick is held for later.
  if (!r.nestEnabled && r.nestEvery != 0 && n % r.nestEvery == 0) NestATick();
  if (n % kPassEvery == 0) {
    if (r.inPass) {
      ++r.passesLost;
    } else {
      r.inPass = true;
      if (r.keysWaiting != 0) r.events.push_back({'P', n, TheShell().now});
      // Cleared before the nested tick, so a key arriving inside the pass stays waiting for the
      // next one.
      r.keysWaiting = 0;
      r.redraw = false;
      // With a pass every 101 ticks, this picks ticks 303, 606, 909 and so on.
      if (r.nestEnabled && r.nestEvery != 0 && n / kPassEvery % 3 == 0) {
        pc::EnableInterrupts();
        NestATick();
      }
      r.inPass = false;
    }
  }
  --handlerDepth;
}

// Vector 9.
void Keyboard() {
  Record& r = TheRecord();
  const std::uint8_t scan = pc::InPort(pc::port::kKeyboardData);
  Eoi();
  r.events.push_back({'K', r.ticks, TheShell().now});
  // Only make codes count as waiting keys; a break code has the top bit set.
  if (scan < 0x80) ++r.keysWaiting;
  if (r.keyClosesGuard) r.guardOpen = false;
}

}  // namespace

// Zero is returned only without a hint, since passes are searched strictly after `n`. At tick 500
// a waiting key gives 505 - 500 = 5; with nothing waiting, blink 1001 is first drawn by pass 1010,
// giving 510. At 1005 the pending redraw gives 5; without that test the answer would skip to the
// blink at 2002.
std::uint32_t ModelTicksUntilShown() {
  const Record& r = TheRecord();
  if (!r.hint) return 0;
  if (r.hintOverride != 0) return r.hintOverride;
  const std::uint64_t n = r.ticks;
  const std::uint64_t nextPass = (n / kPassEvery + 1) * kPassEvery;
  if (r.keysWaiting != 0 || r.redraw) return static_cast<std::uint32_t>(nextPass - n);
  const std::uint64_t nextBlink = (n / kBlinkEvery + 1) * kBlinkEvery;
  const std::uint64_t passAfter = (nextBlink + kPassEvery - 1) / kPassEvery * kPassEvery;
  return static_cast<std::uint32_t>(passAfter - n);
}

bool ModelWorkGuard() {
  return TheRecord().guardOpen;
}

// ---- the shell

void FakeShell::AdvanceTo(std::int64_t t) {
  t = std::max(t, now);
  if (stopAt >= 0 && t >= stopAt) {
    // Stopped on the way: whatever was due comes only when it continues.
    t = std::max(t, stopAt + stopFor);
    stopAt = -1;
  }
  now = t;
}

void FakeShell::FireTimer() {
  if (period <= 0) {
    timerAt = -1;
  } else {
    // Expiries missed meanwhile (the process was stopped) come as one, as a signal does.
    timerAt += period * std::max<std::int64_t>(1, (now - timerAt) / period + 1);
  }
  ++fires;
  core->TimerFired();
}

void FakeShell::TypeKeysDue() {
  while (!keys.empty() && keys.front().atNs <= now) TypeKey();
}

void FakeShell::TypeKey() {
  const Key key = keys.front();
  // Removed before the interrupt is raised, so a nested TypeKeysDue can't type the same key again.
  keys.pop_front();
  pc::QueueKeyboardBytes(&key.scan, 1);
  core->InterruptRequest();
}

void FakeShell::Sleep(const std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  if (++sleeps > 5'000'000) {
    ADD_FAILURE() << "the clock wakes without end";
    std::abort();
  }
  while (word.load() == seen) {
    // A key due at the same moment as the timer goes first, as in Run.
    const bool key = !keys.empty() && (timerAt < 0 || keys.front().atNs <= timerAt);
    if (!key && timerAt < 0) {
      ADD_FAILURE() << "a sleep that nothing wakes";
      // The jump lets a caller looping on the time, such as RestUntil, finish after the failure.
      now += 1000 * kSecond;
      return;
    }
    AdvanceTo(key ? keys.front().atNs : timerAt);
    if (key) {
      TypeKey();
    } else {
      FireTimer();
    }
  }
}

void FakeShell::Run(std::int64_t ns) {
  std::int64_t left = ns;
  for (;;) {
    // Recomputed each round from the time still owed, so time spent inside handlers or a stop
    // isn't charged to the foreground: Run(10) from 0, with a timer at 4 whose handling takes 3,
    // ends at 13.
    std::int64_t next = now + left;
    enum { kEnd, kTimer, kKey } what = kEnd;
    if (timerAt >= 0 && timerAt <= next) {
      next = timerAt;
      what = kTimer;
    }
    if (!keys.empty() && keys.front().atNs <= next) {
      next = keys.front().atNs;
      what = kKey;
    }
    // An event already overdue is delivered now and uses up none of `left`.
    next = std::max(next, now);
    left -= next - now;
    AdvanceTo(next);
    if (what == kEnd) return;
    if (what == kTimer) {
      FireTimer();
    } else {
      TypeKey();
    }
  }
}

// ---- the fixture

ClockTest::ClockTest() {
  // Assigned in place, so the reference `core` was built with stays valid.
  shell = FakeShell{};
  shell.core = &core;
  record = Record{};
  handlerDepth = 0;
  host.core = &core;
  pc::AttachHost(&host);
  pc::SetVector(pc::kTimerVector, GuiTimer);
  pc::SetVector(pc::kKeyboardVector, Keyboard);
  pc::SetShowHorizon(ModelTicksUntilShown);
  core.Start();
}

ClockTest::~ClockTest() {
  pc::AttachHost(nullptr);
}

void ClockTest::SetDivisor(std::uint16_t divisor) {
  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  pc::OutPort(pc::port::kTimerChannel0, static_cast<std::uint8_t>(divisor & 0xFF));
  pc::OutPort(pc::port::kTimerChannel0, static_cast<std::uint8_t>(divisor >> 8));
}

// Clears the log and counters but keeps the model's switches, such as `nestEvery` and `hint`, as
// well as `maxDepth` and `passesLost`.
void ClockTest::Restart(std::uint16_t divisor) {
  SetDivisor(divisor);
  startNs = shell.now;
  record.events.clear();
  record.ticks = 0;
  record.keysWaiting = 0;
  record.redraw = false;
}

std::uint64_t ClockTest::DueSince(std::int64_t fromNs, double rate) const {
  return static_cast<std::uint64_t>(static_cast<double>(shell.now - fromNs) * rate / 1e9);
}

// Tick 1 is due one full period after the start, about 214,552 ns at 4,660.87 ticks a second.
double ClockTest::DueNs(std::uint64_t tick, double rate) const {
  return static_cast<double>(startNs) + static_cast<double>(tick) * 1e9 / rate;
}

void ClockTest::RestUntil(std::int64_t untilNs) {
  while (shell.now < untilNs) core.Halt();
}

void ClockTest::ExpectTicksInOrder(double rate) const {
  std::uint64_t expected = 1;
  std::int64_t last = startNs;
  int wrong = 0;
  for (const Event& e : record.events) {
    if (e.kind != 'T') continue;
    if (e.tick != expected || e.atNs < last ||
        static_cast<double>(e.atNs) < DueNs(e.tick, rate) - pc::clock::ClockCore::kMaxAheadNs) {
      if (++wrong <= 3) {
        ADD_FAILURE() << "tick " << e.tick << " (expected " << expected << ") at "
                      << e.atNs - startNs << " ns, due at "
                      << DueNs(e.tick, rate) - static_cast<double>(startNs);
      }
    }
    // Resynchronises on the tick seen, so one gap counts once: 1, 2, 4, 5 is wrong only at 4.
    expected = e.tick + 1;
    last = e.atNs;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(expected - 1, record.ticks);
  EXPECT_EQ(core.TicksDelivered(), record.ticks);
}

int ClockTest::BlinksRunAhead(double rate) const {
  int early = 0;
  for (std::size_t i = 0; i < record.events.size(); ++i) {
    const Event& e = record.events[i];
    const bool tookKey = i + 1 < record.events.size() && record.events[i + 1].kind == 'P';
    // Selects the first pass at or after each blink: 1010 % 1001 = 9 qualifies, 1111 % 1001 = 110
    // doesn't.
    if (e.kind == 'T' && e.tick % kPassEvery == 0 && e.tick % kBlinkEvery < kPassEvery &&
        !tookKey && static_cast<double>(e.atNs) < DueNs(e.tick, rate)) {
      ++early;
    }
  }
  return early;
}

}  // namespace clock_test
