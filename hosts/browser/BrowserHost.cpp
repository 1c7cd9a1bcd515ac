#include "hosts/browser/BrowserHost.h"

#include <emscripten.h>
#include <emscripten/threading.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hosts/browser/BrowserClock.h"
#include "platform/Cp437.h"

namespace pc::browser {

PageState page;

namespace {

// On the page's thread: the page's script looks at what changed.
EM_JS(void, CallPageChanged, (), {
  if (Module["onDamenChange"]) Module["onDamenChange"]();
});

void TellPage() {
  emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_V, CallPageChanged);
}

// The page learns of a change by a call on its own thread; queueing that call allocates
// and locks, which interrupt context may not, so a thread of its own does it.
void* Waker(void*) {
  std::uint32_t seen = 0;
  for (;;) {
    emscripten_futex_wait(&page.wakeWord, seen, INFINITY);
    seen = page.wakeWord.load();
    TellPage();
  }
  return nullptr;
}

void AppendOutput(const char* text, std::size_t length) {
  const std::uint32_t at = page.outputLength.load(std::memory_order_relaxed);
  const std::size_t n = std::min(length, PageState::kTextCapacity - 1 - at);
  std::memcpy(page.output + at, text, n);
  page.outputLength.store(static_cast<std::uint32_t>(at + n), std::memory_order_release);
}

// The processor has nothing left to do: it sleeps for good, the page shows the end.
[[noreturn]] void Park() {
  std::uint32_t never = 0;
  for (;;) emscripten_futex_wait(&never, 0, INFINITY);
}

}  // namespace

void WakePage() {
  if (page.wakePending.exchange(true)) return;
  page.wakeWord.fetch_add(1);
  emscripten_futex_wake(&page.wakeWord, 1);
}

void EndBeforeStart(const char* text, int code) {
  AppendOutput(text, std::strlen(text));
  page.exitCode.store(code);
  TellPage();
  Park();
}

void BrowserHost::Start(const BrowserSettings& settings) {
  pthread_t waker;
  pthread_create(&waker, nullptr, Waker, nullptr);
  pthread_detach(waker);
  AttachHost(this);
  SetMousePresent(settings.mouse);
  clock::Start();
  page.displayDirty.store(true);
  WakePage();
}

void BrowserHost::DisplayChanged() {
  page.displayDirty.store(true);
  WakePage();
}

void BrowserHost::TimerRateChanged(double ticksPerSecond) {
  clock::RateChanged(ticksPerSecond);
}

void BrowserHost::LedsChanged(std::uint8_t pattern) {
  page.leds.store(pattern);
  WakePage();
}

void BrowserHost::WaitForInterrupt() {
  clock::Halt();
}

bool BrowserHost::OpenInterruptLines() {
  return clock::OpenLines();
}

void BrowserHost::CloseInterruptLines() {
  clock::CloseLines();
}

void BrowserHost::WriteStandardOutput(const std::uint8_t* bytes, std::size_t count) {
  cp437::DosTextToUtf8(bytes, count, [](const std::uint8_t* text, std::size_t length) {
    AppendOutput(reinterpret_cast<const char*>(text), length);
  });
}

void BrowserHost::Exit(std::uint8_t code, const char* message) {
  if (message != nullptr) std::strncpy(page.message, message, sizeof page.message - 1);
  page.exitCode.store(code);
  WakePage();
  Park();
}

}  // namespace pc::browser
