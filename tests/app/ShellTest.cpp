// The application shell on the headless machine: what start-up builds, what the first
// pass shows, the desktop's key and pointer behaviour, and the shutdown order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/Shell.h"
#include "hosts/headless/HeadlessHost.h"
#include "input/Keyboard.h"
#include "platform/Cp437.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"
#include "solver/MainProcedure.h"
#include "solver/Search.h"
#include "views/Capture.h"
#include "views/Gui.h"
#include "views/gui_lock/GuiLock.h"
#include "widgets/CloseBox.h"
#include "widgets/ScrollBar.h"
#include "widgets/StatusLine.h"
#include "widgets/TextPane.h"
#include "widgets/Window.h"

namespace {

constexpr std::uint8_t kShade = 0xB1;  // ▒, the desktop's default fill
constexpr std::uint8_t kDesktopAttr = 0x01;

// Enough ticks for a pass with any reload the program uses (at most 100 + 1 ticks).
constexpr int kPassTicks = 101;

std::vector<View*> ChildrenTopFirst(const View* parent) {
  std::vector<View*> children;
  for (View* v = parent->lastChild; v != nullptr; v = v->prev) children.push_back(v);
  return children;
}

TEST(Shell, ViewTreeAfterStart) {
  pc::HeadlessHost host;
  StartProgram();
  ASSERT_NE(AppDesktop, nullptr);
  EXPECT_EQ(RootView(), AppDesktop);
  EXPECT_EQ(AppDesktop->parent, nullptr);
  EXPECT_EQ(AppDesktop->style, &AppStyle->desktopEntry);
  const std::vector<View*> expected = {TopLayer, ShieldLayer, MiddleLayer, BaseLayer};
  ASSERT_EQ(ChildrenTopFirst(AppDesktop), expected);
  for (View* layer : expected) {
    EXPECT_EQ(layer->parent, AppDesktop);
    EXPECT_EQ(layer->firstChild, nullptr);
    EXPECT_EQ(std::vector<int>({layer->x, layer->y, layer->height, layer->width}),
              std::vector<int>({0, 0, 25, 80}));
    EXPECT_EQ(layer->visible, layer != ShieldLayer);
  }
  EXPECT_EQ(DesktopKeyHook, nullptr);
  EXPECT_FALSE(GuiEnabled());
  EXPECT_TRUE(TimerInstalled());
  EXPECT_NEAR(pc::TimerRate(), 4660.87, 0.01);
}

TEST(Shell, NothingIsDrawnBeforeTheGuiIsEnabled) {
  pc::HeadlessHost host;
  StartProgram();
  const std::vector<std::uint8_t> afterModeSet = host.Video();
  host.Tick(5 * kPassTicks);
  EXPECT_EQ(host.Video(), afterModeSet);
  EnableGui();
  host.Tick(kPassTicks);
  // The desktop alone: the shade everywhere but under the pointer mark.
  int shaded = 0;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      shaded += host.CharAt(col, row) == kShade && host.AttrAt(col, row) == kDesktopAttr;
    }
  }
  EXPECT_GE(shaded, 1999);
}

TEST(Shell, FirstPassShowsProgressLineAndWindowOverTheWholeDesktop) {
  pc::HeadlessHost host;
  StartProgram();
  BuildSolverViews();
  host.Tick(kPassTicks + 1);
  const std::string progress = ">8-Damen-Problem berechnen...";
  EXPECT_EQ(host.RowText(0), std::string(26, ' ') + progress + std::string(80 - 26 - 29, ' '));
  // Double frame: the window has the focus.
  EXPECT_EQ(host.CharAt(0, 1), 0xC9);   // ╔
  EXPECT_EQ(host.CharAt(79, 24), '/');  // the resize corner
  const ShortString title = "Lösungen zum 8-Damen-Problem"_cp437;
  EXPECT_NE(host.RowText(1).find(std::string(title.Data(), title.Data() + title.Length())),
            std::string::npos)
      << host.ScreenUtf8();
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      ASSERT_FALSE(host.CharAt(col, row) == kShade && host.AttrAt(col, row) == kDesktopAttr)
          << "desktop shows at " << col << "," << row << "\n"
          << host.ScreenUtf8();
    }
  }
  // The window hands the focus on to its pane in the first pass without a button held.
  EXPECT_EQ(FocusedView(), static_cast<View*>(SolutionsWindow->pane));
  EXPECT_TRUE(SolutionsWindow->active);
  // The solutions window has no close box, though it is on the focus path.
  EXPECT_FALSE(SolutionsWindow->closeBox->visible);
  EXPECT_EQ(host.RowText(1).substr(2, 3), std::string(3, '\xCD'));  // ═══
}

// The machine as the running program keeps it: the mouse at 9 mickeys per 8 pixels both
// ways, the BIOS time of day standing still while the GUI has the timer, and with the
// solver's views a pass on exactly every 101st tick.
TEST(Shell, MouseSpeedBiosClockAndPassPeriodWhileTheGuiRuns) {
  pc::HeadlessHost host;
  StartProgram();
  EXPECT_EQ(host.MouseDriver().mickeysX, 9);
  EXPECT_EQ(host.MouseDriver().mickeysY, 9);
  const std::uint32_t biosTicks = host.BiosTickCount();
  host.Tick(500);
  EXPECT_EQ(host.BiosTickCount(), biosTicks);

  BuildSolverViews();
  // A key waits for the next pass, which takes it. The first two passes come early: one
  // was due before the GUI was enabled, and the count of the start's period runs out
  // before the new period begins.
  const auto ticksUntilTaken = [&host] {
    PushEvent(KeyDown);
    int ticks = 0;
    while (EventCount() != 0 && ticks < 1000) {
      host.Tick();
      ++ticks;
    }
    return ticks;
  };
  EXPECT_LE(ticksUntilTaken(), kPassTicks);
  EXPECT_LE(ticksUntilTaken(), kPassTicks);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(ticksUntilTaken(), 101) << "round " << round;
  EXPECT_EQ(host.BiosTickCount(), biosTicks);

  // Once the GUI has given the timer back, the BIOS counts again.
  EXPECT_THROW(pc::EndProgram(0), pc::ProgramEnded);
  host.Tick(10);
  EXPECT_EQ(host.BiosTickCount(), biosTicks + 10);
}

// The complete report has 1,749 lines, so the vertical bar (22 rows) scales by
// 1748 / 19 = 92 lines a cell: line 46 lies exactly half-way, and rounding away from
// zero puts the thumb on the second track cell.
TEST(Shell, TheThumbOfTheFullReportRoundsLine46Up) {
  pc::HeadlessHost host;
  StartProgram();
  BuildSolverViews();
  CurrentKey = 0;
  RunSearch();
  ASSERT_EQ(SolutionsWindow->verticalBar->maximum, 1748);
  host.Tick(kPassTicks + 1);  // the window hands the focus on to its pane
  const auto thumbRow = [&host] {
    for (int row = 3; row <= 22; ++row)
      if (host.AttrAt(79, row) == 0x0E) return row;
    return -1;
  };
  for (int i = 0; i < 46; ++i) PushEvent(KeyDown);
  host.Tick(kPassTicks + 1);
  ASSERT_EQ(SolutionsWindow->pane->CursorLine(), 46);
  EXPECT_EQ(thumbRow(), 4);  // track cell 2, under the up arrow on row 2
  PushEvent(KeyUp);
  host.Tick(kPassTicks + 1);
  EXPECT_EQ(thumbRow(), 3);  // line 45: 0.49 of a cell
}

// A key the desktop is offered reaches the hook when one is set and changes nothing
// when none is. (One start per process: each case is a test of its own.)
std::vector<KeyCode> seenKeys;
struct HookCase {
  const char* name;
  DesktopKeyProcedure hook;
  std::vector<KeyCode> expected;
};

void PrintTo(const HookCase& c, std::ostream* os) {
  *os << c.name;
}

class DesktopKey : public ::testing::TestWithParam<HookCase> {};

TEST_P(DesktopKey, ReachesTheHookAndChangesNothingElse) {
  const HookCase& c = GetParam();
  pc::HeadlessHost host;
  StartProgram();
  EnableGui();
  host.Tick(kPassTicks);
  const std::vector<std::uint8_t> before = host.Video();
  DesktopKeyHook = c.hook;
  host.Type({0x1E, 0x9E, 0x01, 0x81});  // a, Escape
  host.Tick(3 * kPassTicks);
  EXPECT_EQ(seenKeys, c.expected);
  EXPECT_EQ(CurrentKey.load(), KeyEscape);  // the keys did arrive
  EXPECT_EQ(host.Video(), before);
}

INSTANTIATE_TEST_SUITE_P(Shell, DesktopKey,
                         ::testing::Values(HookCase{"NoHook", nullptr, {}},
                                           HookCase{"Hook",
                                                    [](KeyCode key) { seenKeys.push_back(key); },
                                                    {2, KeyEscape}}),  // 'a' is character code 2
                         [](const ::testing::TestParamInfo<HookCase>& param) {
                           return std::string(param.param.name);
                         });

// A press on bare desktop takes the focus there; a press on a widget does not.
TEST(Shell, ClickBesideAWidgetFocusesTheDesktop) {
  pc::HeadlessHost host;
  StartProgram();
  StatusStyle style{};
  style[0] = 0x70;
  StatusLine* line = StatusLine::Init(BaseLayer, 10, 5, 20, "x"_cp437, &style, 0);
  Focus(line);
  EnableGui();
  host.Tick(kPassTicks);
  struct Step {
    int col, row;
    View* focused;
  } steps[] = {{15, 5, line}, {40, 20, AppDesktop}, {12, 5, line}};
  for (const auto& s : steps) {
    host.MouseAtCell(static_cast<std::uint16_t>(s.col), static_cast<std::uint16_t>(s.row), 1);
    host.Tick(kPassTicks);
    host.MouseAtCell(static_cast<std::uint16_t>(s.col), static_cast<std::uint16_t>(s.row), 0);
    host.Tick(kPassTicks);
    EXPECT_EQ(FocusedView(), s.focused) << s.col << "," << s.row;
  }
  EXPECT_TRUE(AppDesktop->focused == false && line->focused);
}

TEST(Shell, ShieldSwallowsThePointerWhenShown) {
  pc::HeadlessHost host;
  StartProgram();
  StatusStyle style{};
  StatusLine* line = StatusLine::Init(BaseLayer, 0, 5, 80, "x"_cp437, &style, 0);
  EnableGui();
  ShieldLayer->Show();
  RequestRedraw();
  host.MouseAtCell(3, 5, 1);
  host.Tick(kPassTicks);
  EXPECT_FALSE(line->focused);
  EXPECT_TRUE(line->covered);
  // The shield draws nothing but the pointer: the desktop's shade stays beside it.
  EXPECT_EQ(host.CharAt(0, 5), 'x');
  EXPECT_EQ(host.CharAt(40, 10), kShade);
}

// Every end runs the hooks newest first: the GUI's (timer), the keyboard's (vector 9),
// the screen's (video mode, directory). A host of our own watches the order.
class WatchingHost final : public pc::Host {
 public:
  struct Ended {
    std::uint8_t code;
  };
  std::vector<std::string> log;
  pc::InterruptHandler programKeyboard = nullptr;
  pc::InterruptHandler biosKeyboard = nullptr;
  pc::InterruptHandler biosTimer = nullptr;

  void TimerRateChanged(double rate) override {
    if (std::fabs(rate - 18.2) > 0.1) return;
    log.push_back("timer back");
    // Still the program's keyboard and screen: the GUI's hook runs first.
    if (pc::GetVector(pc::kKeyboardVector) != programKeyboard) log.push_back("keyboard early");
    if (pc::BiosGetVideoMode() != 3) log.push_back("mode early");
  }
  void DisplayChanged() override {
    if (programKeyboard == nullptr || pc::BiosGetVideoMode() != 7) return;
    if (!log.empty() && log.back() == "mode back") return;
    log.push_back("mode back");
    if (pc::GetVector(pc::kKeyboardVector) != biosKeyboard) log.push_back("keyboard late");
    if (pc::GetVector(pc::kTimerVector) != biosTimer) log.push_back("timer vector late");
  }
  void WaitForInterrupt() override {}
  void WriteStandardOutput(const std::uint8_t*, std::size_t) override {}
  [[noreturn]] void Exit(std::uint8_t code, const char*) override { throw Ended{code}; }
};

TEST(Shell, ShutdownRestoresTheMachineNewestFirst) {
  WatchingHost host;
  pc::AttachHost(&host);
  host.biosKeyboard = pc::GetVector(pc::kKeyboardVector);
  host.biosTimer = pc::GetVector(pc::kTimerVector);
  pc::BiosSetVideoMode(7);
  const ShortString startDirectory = pc::DosGetCurrentDirectory();
  StartProgram();
  host.programKeyboard = pc::GetVector(pc::kKeyboardVector);
  ASSERT_NE(host.programKeyboard, host.biosKeyboard);
  ASSERT_NE(pc::GetVector(pc::kTimerVector), host.biosTimer);
  ASSERT_EQ(pc::BiosGetVideoMode(), 3);
  BuildSolverViews();
  try {
    pc::EndProgram(0);
  } catch (const WatchingHost::Ended& end) {
    EXPECT_EQ(end.code, 0);
  }
  EXPECT_EQ(host.log, (std::vector<std::string>{"timer back", "mode back"}));
  EXPECT_EQ(pc::GetVector(pc::kKeyboardVector), host.biosKeyboard);
  EXPECT_EQ(pc::GetVector(pc::kTimerVector), host.biosTimer);
  EXPECT_NEAR(pc::TimerRate(), 18.2, 0.01);
  EXPECT_EQ(pc::BiosGetVideoMode(), 7);
  EXPECT_TRUE(pc::DosGetCurrentDirectory() == startDirectory);
  EXPECT_EQ(pc::GetExitProcedure(), nullptr);
  pc::AttachHost(nullptr);
}

}  // namespace
