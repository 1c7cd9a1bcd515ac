// One full redraw of the 24 × 80 solutions window holding a report-sized text: 57,941
// bytes in 1,749 lines. The pane keeps no line index, so every redraw scans the text
// from its start to the first line shown; scrolled to the end that is the whole text.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "hosts/headless/HeadlessHost.h"
#include "screen/Screen.h"
#include "text/TextBuffer.h"
#include "views/View.h"
#include "views/Walks.h"
#include "widgets/ScrollBar.h"
#include "widgets/Style.h"
#include "widgets/TextPane.h"
#include "widgets/Window.h"

namespace {

constexpr int kLines = 1749;
constexpr int kBytes = 57941;

struct Scene {
  pc::HeadlessHost host;
  Window* window = nullptr;

  Scene() {
    InitScreen(100);
    Style* style = Style::Init();
    View* root = View::Init(nullptr, 0, 0, 25, 80);
    window = Window::Init(root, 0, 1, 24, 80, ShortString(), true, true, false, &style->windowEntry,
                          false, 65535, 255);
    // Lines of 32 and 33 characters, so that with their breaks the text has exactly
    // the report's size and line count.
    constexpr int kBreaks = kLines - 1;
    constexpr int kChars = kBytes - kBreaks;
    constexpr int kLong = kChars - kLines * 32;  // lines of 33
    for (int line = 0; line < kLines; ++line) {
      ShortString s;
      const int length = line < kLong ? 33 : 32;
      for (int i = 0; i < length; ++i) s.Append(static_cast<std::uint8_t>('a' + (line + i) % 26));
      if (line + 1 < kLines) s.Append(13);
      window->AppendText(s);
    }
    Focus(window->pane);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void Redraw(benchmark::State& state, std::int32_t line) {
  Scene& scene = TheScene();
  TextPane* pane = scene.window->pane;
  if (pane->buffer->length != kBytes || pane->buffer->LineCount() != kLines) {
    state.SkipWithError("the text does not have the report's size");
    return;
  }
  scene.window->verticalBar->SetValue(line);
  for (auto _ : state) {
    DrawWalk(scene.window);
    benchmark::DoNotOptimize(ScreenBufferCells());
  }
  state.counters["firstLine"] = pane->firstLine;
}

void BM_WindowRedrawScrolledToEnd(benchmark::State& state) {
  Redraw(state, kLines - 1);
}
void BM_WindowRedrawAtStart(benchmark::State& state) {
  Redraw(state, 0);
}

BENCHMARK(BM_WindowRedrawScrolledToEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowRedrawAtStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
