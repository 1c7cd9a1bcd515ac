// The timer handler and the GUI pass: installation and removal, the four timers, when a
// pass runs, and what it does in which order.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "hosts/keys/MouseReportGate.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "tests/views/ProbeView.h"
#include "views/Gui.h"
#include "views/View.h"
#include "views/gui_lock/GuiLock.h"

namespace {

using views_test::Op;
using views_test::Probe;
using views_test::theLog;
using views_test::ViewFixture;
using Lines = std::vector<std::string>;

constexpr double kFastRate = 1193181.67 / 256;
constexpr double kStandardRate = 1193181.67 / 65536;

// The writes to the timer's ports, in order.
std::vector<pc::PortWrite> TimerWrites(const std::vector<pc::PortWrite>& writes) {
  std::vector<pc::PortWrite> timer;
  for (const pc::PortWrite& w : writes)
    if (w.port == pc::port::kTimerMode || w.port == pc::port::kTimerChannel0) timer.push_back(w);
  return timer;
}

const std::vector<pc::PortWrite> kFastTimer = {{0x43, 0x36}, {0x40, 0x00}, {0x40, 0x01}};
const std::vector<pc::PortWrite> kStandardTimer = {{0x43, 0x36}, {0x40, 0x00}, {0x40, 0x00}};

int exitProcedureCalls = 0;
void CountingExitProcedure() {
  ++exitProcedureCalls;
}

class ViewsInstall : public ViewFixture {};

// A pass cannot run while the foreground holds the lock, so the pace must not hold the
// foreground back then: the GUI tells the machine so while it is installed.
TEST_F(ViewsInstall, KeepsThePaceOffTheForegroundWhileItHoldsTheLock) {
  InstallGui();
  pc::SetPace(1000);
  pc::ReportWork(0);
  host.Tick();
  pc::ReportWork(100);  // far ahead of a thousand a second
  LockGui();
  host.Tick(5);
  UnlockGui();
  EXPECT_TRUE(host.PaceWaits().empty());
  host.Tick();
  EXPECT_EQ(host.PaceWaits().size(), 1u);
  // Removed, the GUI asks nothing of the pace any more.
  RemoveGui();
  pc::ReportWork(0);
  host.Tick();
  pc::ReportWork(100);
  LockGui();
  host.Tick();
  UnlockGui();
  EXPECT_EQ(host.PaceWaits().size(), 2u);
}

TEST_F(ViewsInstall, TakesOverTheTimerAndCopiesTheMouse) {
  SetMouseArea(80, 25);
  host.MouseAtCell(12, 7, 2);
  const pc::InterruptHandler biosVector = pc::GetVector(pc::kTimerVector);
  pc::SetExitProcedure(CountingExitProcedure);
  RedrawPending = false;
  host.ClearPortWrites();

  InstallGui();

  EXPECT_EQ(TimerWrites(host.PortWrites()), kFastTimer);
  EXPECT_NEAR(pc::TimerRate(), kFastRate, 0.01);
  EXPECT_NE(pc::GetVector(pc::kTimerVector), biosVector);
  EXPECT_FALSE(host.CursorVisible());
  EXPECT_TRUE(TimerInstalled());
  EXPECT_FALSE(GuiEnabled());
  EXPECT_EQ(PassColumn(), 12);
  EXPECT_EQ(PassRow(), 7);
  EXPECT_EQ(PassButtons(), 2);
  EXPECT_EQ(PrevColumn(), 12);
  EXPECT_EQ(PrevRow(), 7);
  EXPECT_EQ(PrevButtons(), 2);
  EXPECT_TRUE(RedrawPending.load());
  EXPECT_EQ(GuiLock.load(), 0);
  // Failed allocations yield null from now on; the GUI's exit procedure is in front.
  ASSERT_NE(pc::GetHeapErrorHook(), nullptr);
  EXPECT_EQ(pc::GetHeapErrorHook()(64), pc::HeapFailure::ReturnNull);
  EXPECT_NE(pc::GetExitProcedure(), CountingExitProcedure);
}

// Before the GUI is installed a full heap stops the program; afterwards Init yields null
// and leaves the tree alone.
TEST_F(ViewsInstall, AFailedAllocationStopsBeforeAndYieldsNullAfter) {
  Probe* parent = Probe::Init(nullptr, 'P', 0, 0, 25, 80);
  pc::SetHeapLimit(0);
  try {
    View::Init(parent, 0, 0, 1, 1);
    ADD_FAILURE() << "the program went on";
  } catch (const pc::ProgramEnded& end) {
    EXPECT_EQ(end.code, pc::kHeapOverflowCode);
  }
  pc::ClearHeapLimit();
  InstallGui();
  theLog.Clear();
  pc::SetHeapLimit(0);
  EXPECT_EQ(View::Init(parent, 0, 0, 1, 1), nullptr);
  EXPECT_EQ(Probe::Init(parent, 'C', 0, 0, 1, 1), nullptr);
  pc::ClearHeapLimit();
  EXPECT_EQ(parent->firstChild, nullptr);
  EXPECT_EQ(parent->lastChild, nullptr);
  EXPECT_TRUE(theLog.Lines().empty());
  EXPECT_EQ(GuiLock.load(), 0);
}

TEST_F(ViewsInstall, NoPassRunsBeforeTheGuiIsEnabled) {
  Probe* root = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
  SetRoot(root);
  InstallGui();
  SetPassPeriod(0);
  host.Tick(20);
  EXPECT_EQ(root->pointerCalls, 0);
  // The timers count all the same: the blink timer expired on the first tick.
  EXPECT_TRUE(BlinkPhase());
  EnableGui();
  host.Tick(1);
  EXPECT_EQ(root->pointerCalls, 1);
}

// Installing takes the mouse state as a pass does, so that a quick click which comes
// before the first pass (the first thing the user does) is held at the hosts' gate until
// that pass has seen its press, instead of counting as seen at once and being lost.
TEST_F(ViewsInstall, AQuickClickBeforeTheFirstPassIsSeen) {
  Probe* root = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
  SetMouseArea(80, 25);
  SetRoot(root);
  InstallGui();
  SetPassPeriod(0);
  pc::keys::MouseReportGate gate;
  const auto passOn = [&gate] {
    gate.Pass(pc::MouseReportsSeen, [](const pc::keys::MouseReport& r) {
      return pc::QueueMouseReport(r.x, r.y, r.buttons);
    });
    pc::ServiceInterrupts();
  };
  gate.Offer({40, 48, 1});
  gate.Offer({40, 48, 0});
  passOn();
  EXPECT_EQ(MouseButtons.load(), 1);
  EXPECT_TRUE(gate.Holding()) << "the release went before any pass saw the press";
  EnableGui();
  host.Tick(1);
  EXPECT_EQ(root->pointerButtons, 1);
  EXPECT_EQ(root->pointerX, 5);
  EXPECT_EQ(root->pointerY, 6);
  passOn();
  EXPECT_FALSE(gate.Holding());
  host.Tick(1);
  EXPECT_EQ(root->pointerButtons, 0);
}

TEST_F(ViewsInstall, ProgramEndGivesTheTimerBack) {
  const pc::InterruptHandler biosVector = pc::GetVector(pc::kTimerVector);
  pc::SetExitProcedure(CountingExitProcedure);
  InstallGui();
  InstallGui();  // must not chain a second time, nor save its own handler as the old one
  host.ClearPortWrites();

  EXPECT_THROW(pc::EndProgram(0), pc::ProgramEnded);

  EXPECT_EQ(exitProcedureCalls, 1);
  EXPECT_EQ(pc::GetVector(pc::kTimerVector), biosVector);
  EXPECT_EQ(TimerWrites(host.PortWrites()), kStandardTimer);
  EXPECT_NEAR(pc::TimerRate(), kStandardRate, 0.01);
  EXPECT_FALSE(TimerInstalled());
}

TEST_F(ViewsInstall, ProgramEndFromInsideTheKeyboardInterrupt) {
  const pc::InterruptHandler biosVector = pc::GetVector(pc::kTimerVector);
  InstallKeyboard();
  RegisterKeyHandler(0x45, [] { pc::EndProgram(0); });
  StartGui(Probe::Init(nullptr, 'R', 0, 0, 25, 80));
  host.Tick(3);

  EXPECT_THROW(host.Type({0x45}), pc::ProgramEnded);

  EXPECT_EQ(pc::GetVector(pc::kTimerVector), biosVector);
  EXPECT_NEAR(pc::TimerRate(), kStandardRate, 0.01);
  EXPECT_FALSE(TimerInstalled());
}

TEST_F(ViewsInstall, RemoveWhenNotInstalledDoesNothing) {
  const pc::InterruptHandler biosVector = pc::GetVector(pc::kTimerVector);
  host.ClearPortWrites();
  RemoveGui();
  EXPECT_TRUE(host.PortWrites().empty());
  EXPECT_EQ(pc::GetVector(pc::kTimerVector), biosVector);
  InstallGui();
  RemoveGui();
  RemoveGui();
  EXPECT_EQ(pc::GetVector(pc::kTimerVector), biosVector);
  EXPECT_EQ(GuiLock.load(), 0);
}

// ---- Timers

class ViewsTimers : public ViewFixture {};

enum class Which { Pass, Repeat, Slow };
struct TimerCase {
  const char* name;
  Which which;
  std::uint16_t reload;
  int ticks;
  std::vector<int> expiries;  // the ticks, counted from 1, in which the timer expired
};

void PrintTo(const TimerCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewsTimerReloads : public ViewFixture, public ::testing::WithParamInterface<TimerCase> {};

// Counted through what the pass sees: a pass for the pass timer, the pulse in the
// pointer walk for the other two (with a pass on every tick).
TEST_P(ViewsTimerReloads, ExpireEveryReloadPlusOneTicks) {
  const TimerCase& c = GetParam();
  Probe* root = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
  StartGui(root);
  if (c.which == Which::Pass) SetPassPeriod(c.reload);
  if (c.which == Which::Repeat) SetRepeatPeriod(c.reload);
  if (c.which == Which::Slow) SetSlowPeriod(c.reload);
  std::vector<int> expiries;
  for (int t = 1; t <= c.ticks; ++t) {
    theLog.Clear();
    const int before = root->pointerCalls;
    host.Tick(1);
    bool expired = false;
    if (c.which == Which::Pass) {
      expired = root->pointerCalls != before;
    } else {
      ASSERT_EQ(root->pointerCalls, before + 1) << "no pass at tick " << t;
      for (int i = 0; i < theLog.count; ++i) {
        const views_test::Entry& e = theLog.entries[i];
        if (e.op == Op::Pointer) expired = c.which == Which::Repeat ? e.repeatPulse : e.slowPulse;
      }
    }
    if (expired) expiries.push_back(t);
  }
  EXPECT_EQ(expiries, c.expiries);
}

INSTANTIATE_TEST_SUITE_P(
    Views, ViewsTimerReloads,
    ::testing::Values(TimerCase{"Pass0", Which::Pass, 0, 5, {1, 2, 3, 4, 5}},
                      TimerCase{"Pass50", Which::Pass, 50, 160, {1, 52, 103, 154}},
                      TimerCase{"Pass32767", Which::Pass, 32767, 3, {1}},
                      // 32768 and up are negative as a count: every tick
                      TimerCase{"Pass32768", Which::Pass, 32768, 5, {1, 2, 3, 4, 5}},
                      TimerCase{"Pass65535", Which::Pass, 65535, 5, {1, 2, 3, 4, 5}},
                      TimerCase{"Repeat0", Which::Repeat, 0, 4, {1, 2, 3, 4}},
                      TimerCase{"Repeat50", Which::Repeat, 50, 110, {1, 52, 103}},
                      TimerCase{"Repeat40000", Which::Repeat, 40000, 4, {1, 2, 3, 4}},
                      TimerCase{"Slow2", Which::Slow, 2, 10, {1, 4, 7, 10}},
                      TimerCase{"Slow32768", Which::Slow, 32768, 3, {1, 2, 3}}),
    [](const ::testing::TestParamInfo<TimerCase>& param) { return std::string(param.param.name); });

TEST_F(ViewsTimers, BlinkTogglesEvery1001TicksAndAsksForARedraw) {
  InstallGui();
  host.Tick(1);
  EXPECT_TRUE(BlinkPhase());
  RedrawPending = false;
  host.Tick(1000);
  EXPECT_TRUE(BlinkPhase());
  EXPECT_FALSE(RedrawPending.load());
  host.Tick(1);  // tick 1002
  EXPECT_FALSE(BlinkPhase());
  EXPECT_TRUE(RedrawPending.load());
  host.Tick(1001);
  EXPECT_TRUE(BlinkPhase());
}

TEST_F(ViewsTimers, ANewPeriodStartsAfterTheRunningCount) {
  Probe* root = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
  SetMouseArea(80, 25);
  SetRoot(root);
  SetPassPeriod(7);  // replaced by the installation's 50
  InstallGui();
  EnableGui();
  std::vector<int> passes;
  for (int t = 1; t <= 60; ++t) {
    const int before = root->pointerCalls;
    host.Tick(1);
    if (t == 1) SetPassPeriod(0);
    if (root->pointerCalls != before) passes.push_back(t);
  }
  const std::vector<int> expected = {1, 52, 53, 54, 55, 56, 57, 58, 59, 60};
  EXPECT_EQ(passes, expected);
}

// ---- When a pass runs

class ViewsPasses : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    root = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
    StartGui(root);
  }
  Probe* root = nullptr;
};

TEST_F(ViewsPasses, ADuePassWaitsForTheLockToBeFree) {
  SetPassPeriod(1000);
  LockGui();
  LockGui();
  host.Tick(1);  // the pass falls due
  host.Tick(1);
  EXPECT_EQ(root->pointerCalls, 0);
  UnlockGui();
  host.Tick(1);
  EXPECT_EQ(root->pointerCalls, 0);
  UnlockGui();
  host.Tick(1);  // first tick after the second unlock
  EXPECT_EQ(root->pointerCalls, 1);
  host.Tick(5);  // the pass timer is far from expiring again
  EXPECT_EQ(root->pointerCalls, 1);
  EXPECT_EQ(GuiLock.load(), 0);
}

TEST_F(ViewsPasses, GuiPassCalledByHandReturnsUnlessDue) {
  SetPassPeriod(1000);
  host.Tick(1);
  ASSERT_EQ(root->pointerCalls, 1);
  GuiPass();  // nothing due
  EXPECT_EQ(root->pointerCalls, 1);
}

// A tick that arrives while the pass runs (the pass enables interrupts through
// PopEvent) counts its timers but cannot start a pass of its own, and the pass it
// raised is dropped when the running pass ends.
TEST_F(ViewsPasses, ANestedTickCountsButRunsNoPass) {
  SetPassPeriod(2);  // expiries at ticks 1, 4, 7, 10
  static pc::HeadlessHost* theHost = &host;
  static int callsInside = -1;
  root->onKey = [](Probe& self) {
    theHost->Tick(3);  // ticks 5, 6, 7
    callsInside = self.pointerCalls;
  };
  host.Tick(3);
  ASSERT_EQ(root->pointerCalls, 1);
  PushEvent(42);
  host.Tick(1);  // tick 4: the pass takes the key
  EXPECT_EQ(callsInside, 1) << "a pass ran inside the pass";
  EXPECT_EQ(root->pointerCalls, 2);
  EXPECT_TRUE(pc::InterruptsEnabled());
  root->onKey = nullptr;
  host.Tick(2);  // ticks 8, 9: the pass raised at tick 7 was dropped
  EXPECT_EQ(root->pointerCalls, 2);
  host.Tick(1);  // tick 10
  EXPECT_EQ(root->pointerCalls, 3);
  EXPECT_EQ(GuiLock.load(), 0);
}

// ---- What a pass does

// R > A (created first, so on top) > C; R > B (bottom); R > H (hidden) > K.
class ViewsPassOrder : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    root = Probe::Init(nullptr, 'R', 0, 0, 25, 80);
    a = Probe::Init(root, 'A', 0, 0, 10, 10);
    c = Probe::Init(a, 'C', 0, 0, 2, 2);
    b = Probe::Init(root, 'B', 20, 0, 10, 10);
    hidden = Probe::Init(root, 'H', 40, 0, 10, 10);
    k = Probe::Init(hidden, 'K', 0, 0, 2, 2);
    hidden->Hide();
    StartGui(root);
    host.MouseAtCell(0, 0, 0);
    host.Tick(1);  // takes the start position of the mouse
    theLog.Clear();
  }
  Probe *root, *a, *b, *c, *hidden, *k;
};

TEST_F(ViewsPassOrder, AllWaitingKeysAreWalkedInOnePassBeforePointerAndDrawing) {
  PushEvent(10);
  PushEvent(20);
  PushEvent(30);
  RedrawPending = false;
  host.Tick(1);
  // Every visible view sees every key, parent first, lower siblings first.
  EXPECT_EQ(theLog.Of(Op::Key, true),
            (Lines{"R(10)", "B(10)", "A(10)", "C(10)", "R(20)", "B(20)", "A(20)", "C(20)", "R(30)",
                   "B(30)", "A(30)", "C(30)"}));
  EXPECT_EQ(CurrentKey.load(), 30);
  EXPECT_EQ(EventCount(), 0);
  // Keys ask for a redraw; the pointer walk comes after the keys, the drawing last.
  const Lines all = theLog.Lines(false);
  ASSERT_EQ(all.size(), 12u + 4u + 4u);
  EXPECT_EQ(Lines(all.begin() + 12, all.end()),
            (Lines{"C.Pointer", "A.Pointer", "B.Pointer", "R.Pointer", "R.Draw", "B.Draw", "A.Draw",
                   "C.Draw"}));
  EXPECT_FALSE(RedrawPending.load());
}

TEST_F(ViewsPassOrder, NoKeysAndNoChangeMeansNoRedraw) {
  RedrawPending = false;
  host.Tick(1);
  EXPECT_EQ(theLog.Of(Op::Pointer).size(), 4u);
  EXPECT_TRUE(theLog.Of(Op::Draw).empty());
}

TEST_F(ViewsPassOrder, SeveralRequestsGiveOneRedraw) {
  RequestRedraw();
  RequestRedraw();
  RequestRedraw();
  host.Tick(1);
  EXPECT_EQ(theLog.Of(Op::Draw), (Lines{"R", "B", "A", "C"}));
  EXPECT_FALSE(RedrawPending.load());
  theLog.Clear();
  host.Tick(1);
  EXPECT_TRUE(theLog.Of(Op::Draw).empty());
}

// Operations that take the lock only nest it inside the pass, and the pass gives it
// back whole.
TEST_F(ViewsPassOrder, FocusFromAPointerHandlerNestsTheLock) {
  static int lockInside = -1;
  b->onPointer = [](Probe& self) {
    Focus(&self);
    lockInside = GuiLock.load();
  };
  host.Tick(1);
  EXPECT_EQ(lockInside, 1);
  EXPECT_EQ(GuiLock.load(), 0);
  EXPECT_EQ(FocusedView(), b);
  EXPECT_TRUE(root->Active());
}

// The machine hears that the pass took the mouse state only from the pass that did, so
// a host holding the release of a quick click back lets it follow then.
TEST_F(ViewsPassOrder, AMouseChangeWaitsForAPassWithoutKeys) {
  ASSERT_EQ(PassColumn(), 0);
  const std::uint64_t seen = pc::MouseReportsSeen();
  host.MouseAtCell(5, 6, 1);
  PushEvent(7);
  host.Tick(1);
  EXPECT_EQ(PassColumn(), 0);
  EXPECT_EQ(PassButtons(), 0);
  EXPECT_EQ(MouseMoved.load(), 1);
  EXPECT_EQ(root->pointerX, 0);
  EXPECT_EQ(pc::MouseReportsSeen(), seen);
  theLog.Clear();
  RedrawPending = false;
  host.Tick(1);
  EXPECT_EQ(PassColumn(), 5);
  EXPECT_EQ(PassRow(), 6);
  EXPECT_EQ(PassButtons(), 1);
  EXPECT_EQ(MouseMoved.load(), 0);
  EXPECT_EQ(root->pointerX, 5);
  EXPECT_EQ(root->pointerY, 6);
  EXPECT_EQ(root->pointerButtons, 1);
  EXPECT_EQ(PrevButtons(), 1);
  EXPECT_EQ(pc::MouseReportsSeen(), seen + 1);
  // The change asked for a redraw.
  EXPECT_EQ(theLog.Of(Op::Draw).size(), 4u);
}

TEST_F(ViewsPassOrder, RepeatPulseHoldsForTheKeyAndPointerWalksOnly) {
  SetRepeatPeriod(2);  // takes over when the running count ends: ticks 2, 5, 8, ...
  host.Tick(3);
  theLog.Clear();
  PushEvent(1);
  host.Tick(1);
  ASSERT_FALSE(theLog.Of(Op::Draw).empty());
  for (int i = 0; i < theLog.count; ++i) {
    const views_test::Entry& e = theLog.entries[i];
    SCOPED_TRACE(views_test::Describe(e, true, true));
    const bool inWalk = e.op == Op::Key || e.op == Op::Pointer;
    EXPECT_EQ(e.repeatPulse, inWalk);
  }
  EXPECT_FALSE(RepeatPulse());
  theLog.Clear();
  host.Tick(1);  // no expiry: no pulse
  for (int i = 0; i < theLog.count; ++i) EXPECT_FALSE(theLog.entries[i].repeatPulse);
}

TEST_F(ViewsPassOrder, BaseMayYieldFocusFollowsThePreviousButtons) {
  View* plain = views_test::Keep(View::Init(root, 0, 0, 1, 1));
  struct Case {
    std::uint16_t buttons;
    bool yields;
  };
  for (const Case& step : {Case{1, false}, Case{0, true}, Case{2, false}, Case{4, false}}) {
    host.MouseAtCell(3, 3, step.buttons);
    host.Tick(1);
    EXPECT_EQ(PrevButtons(), step.buttons);
    EXPECT_EQ(plain->MayYieldFocus(a), step.yields) << "buttons " << step.buttons;
  }
}

TEST_F(ViewsPasses, WithoutARootTheScreenShowsOnlyThePointer) {
  SetRoot(nullptr);
  ClearScreen('x', 0x1F);
  host.MouseAtCell(7, 3, 2);
  PushEvent(1);
  PushEvent(2);
  host.Tick(1);
  for (int r = 0; r < 25; ++r) {
    for (int col = 0; col < 80; ++col) {
      const bool pointer = col == 7 && r == 3;
      ASSERT_EQ(host.CharAt(col, r), pointer ? '?' : ' ') << col << "," << r;
      ASSERT_EQ(host.AttrAt(col, r), pointer ? 3 : 0) << col << "," << r;
    }
  }
  // One key per pass, taken but not offered to anyone.
  EXPECT_EQ(CurrentKey.load(), 1);
  EXPECT_EQ(EventCount(), 1);
  host.MouseAtCell(8, 3, 0);
  host.Tick(1);
  EXPECT_EQ(CurrentKey.load(), 2);
  EXPECT_EQ(EventCount(), 0);
  EXPECT_EQ(host.CharAt(8, 3), '?');
  EXPECT_EQ(host.AttrAt(8, 3), 1);
  EXPECT_EQ(host.CharAt(7, 3), ' ');
  EXPECT_TRUE(theLog.Of(Op::Key).empty());
  EXPECT_EQ(GuiLock.load(), 0);
}

}  // namespace
