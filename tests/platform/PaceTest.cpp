// The pace on the headless machine: a tick that finds the foreground running, with work
// reported ahead of the pace, holds it back; a tick that finds it with interrupts
// disabled, halted, or refused by the program's guard does not.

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

}  // namespace
