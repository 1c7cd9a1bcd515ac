// The pace on the headless machine: a tick that finds the foreground running, with work
// reported ahead of the pace, holds it back; a tick that finds it with interrupts
// disabled, inside a device operation, halted, or refused by a guard does not, and a
// guard that turns during a wait ends it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace {

bool refuse = false;
bool Guard() {
  return !refuse;
}
bool refuseWork = false;
bool WorkGuard() {
  return !refuseWork;
}

struct Situation {
  const char* name;
  std::function<void(pc::HeadlessHost&)> tick;  // one tick, in the situation
  bool holds;
};

TEST(Pace, HoldsOnlyAForegroundThatMayWait) {
  const Situation situations[] = {
      {"running", [](pc::HeadlessHost& h) { h.Tick(); }, true},
      {"interrupts disabled",
       [](pc::HeadlessHost& h) {
         pc::DisableInterrupts();
         h.Tick();
         pc::EnableInterrupts();
       },
       false},
      {"guard refuses",
       [](pc::HeadlessHost& h) {
         refuse = true;
         h.Tick();
         refuse = false;
       },
       false},
      {"the work's guard refuses",
       [](pc::HeadlessHost& h) {
         refuseWork = true;
         h.Tick();
         refuseWork = false;
       },
       false},
      // The tick comes inside a keyboard port write, which holds the device latch: held
      // there, no input could reach the machine for the whole wait.
      {"inside a device operation",
       [](pc::HeadlessHost& h) {
         h.onPortWrite = [&h](std::uint16_t port, std::uint8_t) {
           if (port == pc::port::kKeyboardData) h.Tick();
         };
         pc::OutPort(pc::port::kKeyboardData, 0xED);
         h.onPortWrite = nullptr;
       },
       false},
      {"halted",
       [](pc::HeadlessHost& h) {
         h.onWait = [&h] { h.Tick(); };
         pc::WaitForInterrupt();
       },
       false},
      {"work ended",
       [](pc::HeadlessHost& h) {
         pc::EndWork();
         h.Tick();
       },
       false},
      {"no pace",
       [](pc::HeadlessHost& h) {
         pc::SetPace(0);
         h.Tick();
       },
       false},
  };
  for (const Situation& s : situations) {
    SCOPED_TRACE(s.name);
    pc::HeadlessHost host;
    pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
    pc::OutPort(pc::port::kTimerChannel0, 0x00);  // divisor 256: a tick every 0.21 ms
    pc::OutPort(pc::port::kTimerChannel0, 0x01);
    pc::SetPace(1000);
    pc::SetPaceGuard(Guard);
    pc::SetWorkGuard(WorkGuard);
    // 100 units in no time: well ahead of a thousand a second.
    pc::ReportWork(0);
    host.Tick();
    pc::ReportWork(100);
    s.tick(host);
    EXPECT_EQ(!host.PaceWaits().empty(), s.holds);
    if (s.holds) {
      ASSERT_EQ(host.PaceWaits().size(), 1u);
      // Held until 100 units are due at a thousand a second (the work began at the
      // first tick), the ticks of the wait delivered meanwhile.
      const double until = static_cast<double>(host.PaceWaits()[0].untilNs) * 1e-9;
      EXPECT_NEAR(until, 0.1 + 1 / pc::TimerRate(), 1e-6);
      EXPECT_EQ(host.NowNs(), host.PaceWaits()[0].untilNs);
      EXPECT_NEAR(host.BiosTickCount(), until * pc::TimerRate(), 1);
    }
  }
}

// A wait in progress ends at the tick after which a guard refuses (an Escape taken by a
// pass, for the work's guard), with the governor told only of the time it lasted.
std::int64_t turnAtNs = 0;
pc::HeadlessHost* turnHost = nullptr;
void TurningTimer() {
  if (turnHost->NowNs() >= turnAtNs) refuseWork = true;
  pc::OutPort(pc::port::kPicCommand, pc::port::kEndOfInterrupt);
}

TEST(Pace, AWaitEndsWhenAGuardTurns) {
  pc::HeadlessHost host;
  pc::OutPort(pc::port::kTimerMode, pc::port::kTimerModeChannel0Square);
  pc::OutPort(pc::port::kTimerChannel0, 0x00);
  pc::OutPort(pc::port::kTimerChannel0, 0x01);
  turnHost = &host;
  turnAtNs = 30'000'000;
  refuseWork = false;
  pc::SetVector(pc::kTimerVector, TurningTimer);
  pc::SetPace(1000);
  pc::SetWorkGuard(WorkGuard);
  pc::ReportWork(0);
  host.Tick();
  pc::ReportWork(100);  // 100 ms ahead
  host.Tick();
  ASSERT_EQ(host.PaceWaits().size(), 1u);
  const pc::PaceWait wait = host.PaceWaits()[0];
  EXPECT_GE(wait.untilNs, turnAtNs);
  EXPECT_LT(wait.untilNs, turnAtNs + 300'000);  // the tick that turned it
  EXPECT_EQ(host.NowNs(), wait.untilNs);
  // Refused from then on. Let in again, it is held where the estimate of the work done
  // meanwhile has got to: a report's step beyond the last report, 200 units.
  host.Tick(10);
  EXPECT_EQ(host.PaceWaits().size(), 1u);
  refuseWork = false;
  turnAtNs = 1'000'000'000;
  host.Tick();
  ASSERT_EQ(host.PaceWaits().size(), 2u);
  EXPECT_NEAR(static_cast<double>(host.PaceWaits()[1].untilNs) * 1e-9, 0.2, 0.001);
  turnHost = nullptr;
}

}  // namespace
