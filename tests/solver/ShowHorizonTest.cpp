// The program's hint to a host whose foreground waits (TicksUntilShown): the ticks before
// the one it names never change the screen, whatever the user does meanwhile, so a host
// that puts them off shows exactly what the PC would. And the hint is worth having: at
// rest it names a tick once a blink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/Shell.h"
#include "hosts/headless/HeadlessHost.h"
#include "platform/Host.h"
#include "platform/Inspection.h"
#include "solver/MainProcedure.h"

namespace {

struct Done {};

struct Action {
  int atTick;  // from the start of the script
  enum Kind { Key, Mouse } kind;
  std::uint8_t make;  // a key with the E0 prefix, pressed and released
  std::uint16_t column, row, buttons;
};

constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPageDown = 0x51;
constexpr std::uint8_t kUp = 0x48;

Action Press(int at, std::uint8_t make) {
  return {at, Action::Key, make, 0, 0, 0};
}
Action MouseAt(int at, std::uint16_t column, std::uint16_t row, std::uint16_t buttons = 0) {
  return {at, Action::Mouse, 0, column, row, buttons};
}

// At rest, keys out of step with the passes, the mouse over the pane, the down arrow held
// (auto-repeat), a title drag, a corner resize and a right click (zoom), then rest.
std::vector<Action> Script() {
  std::vector<Action> script = {
      Press(3000, kDown),          Press(3137, kDown),          Press(3141, kPageDown),
      Press(4500, kUp),            MouseAt(6000, 40, 10),       MouseAt(6033, 41, 10),
      MouseAt(7000, 79, 23),       MouseAt(7050, 79, 23, 1),    MouseAt(9050, 79, 23),
      MouseAt(10000, 30, 1),       MouseAt(10020, 30, 1, 1),    MouseAt(10077, 33, 3, 1),
      MouseAt(10101, 36, 4, 1),    MouseAt(10350, 36, 4),       MouseAt(11000, 79, 24),
      MouseAt(11005, 79, 24, 1),   MouseAt(11200, 70, 20, 1),   MouseAt(11213, 70, 20),
      MouseAt(12000, 30, 4),       MouseAt(12001, 30, 4, 2),    MouseAt(12090, 30, 4),
      MouseAt(13000, 10, 8, 1),    MouseAt(13001, 10, 8),       Press(13500, kPageDown),
  };
  return script;
}

constexpr int kScriptTicks = 20000;

struct Screen {
  std::vector<std::uint8_t> video;
  bool cursorVisible;
  std::uint16_t cursorOffset;
  bool operator==(const Screen&) const = default;
};

Screen Shown(const pc::HeadlessHost& host) {
  return {host.Video(), host.CursorVisible(), host.CursorOffset()};
}

TEST(ShowHorizon, NoTickBeforeTheOneNamedChangesTheScreen) {
  pc::HeadlessHost host;
  StartProgram();
  int changes = 0;
  int wrong = 0;
  int namedNext = 0;      // ticks for which the hint said "the next may show"
  int namedNextAtRest = 0;  // the same, in the first 3,000 ticks and the last 6,000
  host.onWait = [&] {
    // The search is complete when the main loop first waits; let its screen settle.
    host.Tick(404);
    const std::vector<Action> script = Script();
    std::size_t next = 0;
    Screen before = Shown(host);
    // The latest tick any hint since the last input or change named: none before it may
    // change the screen.
    int named = 0;
    for (int tick = 0; tick < kScriptTicks; ++tick) {
      for (; next < script.size() && script[next].atTick == tick; ++next) {
        const Action& a = script[next];
        if (a.kind == Action::Key) {
          host.Type({0xE0, a.make, 0xE0, static_cast<std::uint8_t>(a.make | 0x80)});
        } else {
          host.MouseAtCell(a.column, a.row, a.buttons);
        }
        // Input alone draws nothing: only a pass does.
        EXPECT_TRUE(Shown(host) == before) << "input drew at tick " << tick;
        named = 0;
      }
      const std::uint32_t hint = pc::TicksUntilShown();
      ASSERT_GE(hint, 1u);
      named = std::max(named, tick + static_cast<int>(hint) - 1);
      if (hint == 1) {
        ++namedNext;
        if (tick < 3000 || tick >= kScriptTicks - 6000) ++namedNextAtRest;
      }
      host.Tick();
      const Screen after = Shown(host);
      if (after == before) continue;
      ++changes;
      if (tick < named && ++wrong <= 5) {
        ADD_FAILURE() << "tick " << tick << " changed the screen; a hint named tick " << named;
      }
      before = after;
      named = 0;
    }
    throw Done{};
  };
  try {
    MainProcedure();
  } catch (const Done&) {
  }
  EXPECT_EQ(wrong, 0);
  // Keys, drags and the held arrow each changed it many times.
  EXPECT_GT(changes, 40);
  // At rest the hint names the pass after each blink (9,000 ticks: 9 blinks), plus the
  // pass after the last input.
  EXPECT_LE(namedNextAtRest, 12);
  EXPECT_GE(namedNextAtRest, 8);
  std::printf("%d changes of the screen; the next tick named %d times in %d ticks\n", changes,
              namedNext, kScriptTicks);
}

}  // namespace
