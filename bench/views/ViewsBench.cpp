// What one redrawing GUI pass costs over a tree shaped like the program's: a desktop
// that fills the screen, four full-screen layers, and in the lowest a window with a
// frame, two scroll bars with their arrows and a pane of 22 rows of 78 characters.
// The views are stand-ins that draw what the real widgets draw, cell for cell.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>

#include "hosts/headless/HeadlessHost.h"
#include "input/Mouse.h"
#include "platform/Cp437.h"
#include "platform/Runtime.h"
#include "screen/Frames.h"
#include "screen/Screen.h"
#include "views/Gui.h"
#include "views/View.h"
#include "views/gui_lock/GuiLock.h"

namespace {

enum class Kind { Desktop, Window, VerticalBar, HorizontalBar, Arrow, Pane };

class StandIn : public View {
 public:
  static StandIn* Init(View* parent, Kind kind, std::int16_t x, std::int16_t y, std::int16_t height,
                       std::int16_t width) {
    void* block = pc::GetMem(sizeof(StandIn));
    if (block == nullptr) return nullptr;
    auto* view = ::new (block) StandIn(kind);
    view->InitView(parent, x, y, height, width);
    return view;
  }

  void Draw() override {
    switch (kind_) {
      case Kind::Desktop:
        ClearClip(0xB1, 0x01);  // ▒
        break;
      case Kind::Window:
        DrawDoubleFrame(1, 1, static_cast<std::uint16_t>(height - 2),
                        static_cast<std::uint16_t>(width - 2), "Lösungen zum 8-Damen-Problem"_cp437,
                        0x1F);
        break;
      case Kind::VerticalBar:
      case Kind::HorizontalBar:
        ClearClip(0xB0, 0x13);  // ░
        PutCell(kind_ == Kind::VerticalBar ? 0 : 5, kind_ == Kind::VerticalBar ? 5 : 0, 0xFE, 0x13);
        break;
      case Kind::Arrow:
        PutCell(0, 0, 0x1E, 0x13);
        break;
      case Kind::Pane:
        for (std::int16_t r = 0; r < height; ++r) WriteText(0, r, line_, 0x1E);
        break;
    }
    if (pointerInside && !covered) PointerMark(pointerX, pointerY);
  }

  bool HandlePointer() override { return kind_ != Kind::Desktop && pointerInside; }

 private:
  explicit StandIn(Kind kind) : kind_(kind) {
    for (int i = 0; i < 78; ++i) line_.Append(static_cast<std::uint8_t>('a' + i % 26));
  }
  ~StandIn() = default;

  Kind kind_;
  ShortString line_;
};

struct Machine {
  Machine() {
    InitScreen(100);
    SetMouseArea(80, 25);
    StandIn* desktop = StandIn::Init(nullptr, Kind::Desktop, 0, 0, 25, 80);
    View* layers[4];
    for (View*& layer : layers) layer = View::Init(desktop, 0, 0, 25, 80);
    View* base = View::Init(layers[3], 0, 1, 24, 80);  // the lowest layer
    StandIn* window = StandIn::Init(base, Kind::Window, 0, 0, 24, 80);
    StandIn* pane = StandIn::Init(window, Kind::Pane, 1, 1, 22, 78);
    StandIn* vertical = StandIn::Init(window, Kind::VerticalBar, 79, 1, 22, 1);
    StandIn::Init(vertical, Kind::Arrow, 0, 0, 1, 1);
    StandIn::Init(vertical, Kind::Arrow, 0, 21, 1, 1);
    StandIn* horizontal = StandIn::Init(window, Kind::HorizontalBar, 1, 23, 1, 78);
    StandIn::Init(horizontal, Kind::Arrow, 0, 0, 1, 1);
    StandIn::Init(horizontal, Kind::Arrow, 77, 0, 1, 1);
    (void)pane;
    SetRoot(desktop);
    InstallGui();
    SetPassPeriod(0);  // a pass on every tick
    EnableGui();
    host.MouseAtCell(40, 12, 0);
  }
  pc::HeadlessHost host;
};

Machine& TheMachine() {
  static Machine machine;
  return machine;
}

// One tick that runs one pass with a redraw: timers, pointer walk, drawing walk, flush.
void BM_RedrawingPass(benchmark::State& state) {
  Machine& machine = TheMachine();
  for (auto _ : state) {
    RequestRedraw();
    machine.host.Tick(1);
    machine.host.ClearPortWrites();  // the headless host records every port write
  }
  // The pane's first row must have reached video memory, or nothing was measured.
  if (machine.host.CharAt(1, 2) != 'a' || machine.host.CharAt(78, 2) != 'z')
    state.SkipWithError("the pass did not draw the tree");
}
BENCHMARK(BM_RedrawingPass);

// The same pass without a redraw request (the blink timer aside): timers and the
// pointer walk only, what most passes cost.
void BM_QuietPass(benchmark::State& state) {
  Machine& machine = TheMachine();
  for (auto _ : state) {
    machine.host.Tick(1);
    RedrawPending = false;
    machine.host.ClearPortWrites();
  }
}
BENCHMARK(BM_QuietPass);

}  // namespace

BENCHMARK_MAIN();
