// Colour text memory at segment B800h (80 x 25 cells of character and attribute) and
// the monitor's view of it.
//
// The main thread writes; the host's display thread takes snapshots at any moment. The
// memory is held as relaxed atomic bytes and every change is bracketed by a sequence
// word: bits 0-7 count the brackets open now (writers may nest, a signal handler's
// pass inside a foreground write), bits 8 up count the brackets closed. A snapshot is
// good when the word was the same, with no bracket open, before and after the copy.

#include <array>
#include <atomic>
#include <thread>

#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/private/Machine.h"

namespace pc {
namespace machine {
namespace {

inline constexpr std::uint8_t kBlank = 0x20;
inline constexpr std::uint8_t kLightGreyOnBlack = 0x07;
inline constexpr std::uint64_t kOpenOne = 1;
inline constexpr std::uint64_t kOpenMask = 0xFF;
inline constexpr std::uint64_t kClosedOne = 0x100;

static_assert(kVideoBytes == 4000, "80 x 25 cells of two bytes");
static_assert(sizeof(DisplaySnapshot::cells) == kVideoBytes);
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

std::array<std::atomic<std::uint8_t>, kVideoBytes> memory{};
std::atomic<std::uint8_t> mode{3};
std::atomic<std::uint64_t> sequence{0};

}  // namespace

void BeginDisplayChange() {
  sequence.fetch_add(kOpenOne, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
}

void EndDisplayChange() {
  sequence.fetch_add(kClosedOne - kOpenOne, std::memory_order_release);
}

void ResetVideo() {
  sequence.store(0);
  mode.store(3);
  for (int i = 0; i < kVideoBytes; i += 2) {
    memory[i].store(kBlank, std::memory_order_relaxed);
    memory[i + 1].store(kLightGreyOnBlack, std::memory_order_relaxed);
  }
}

void ClearVideo(std::uint8_t character, std::uint8_t attribute) {
  BeginDisplayChange();
  for (int i = 0; i < kVideoBytes; i += 2) {
    memory[i].store(character, std::memory_order_relaxed);
    memory[i + 1].store(attribute, std::memory_order_relaxed);
  }
  EndDisplayChange();
}

void StoreVideoMode(std::uint8_t newMode) {
  BeginDisplayChange();
  mode.store(newMode, std::memory_order_relaxed);
  EndDisplayChange();
}

std::uint8_t VideoMode() {
  return mode.load(std::memory_order_relaxed);
}

}  // namespace machine

void WriteVideoMemory(std::uint16_t offset, const void* bytes, std::uint16_t count) {
  if (offset >= kVideoBytes) return;
  const std::uint16_t n =
      count > kVideoBytes - offset ? static_cast<std::uint16_t>(kVideoBytes - offset) : count;
  const auto* source = static_cast<const std::uint8_t*>(bytes);
  machine::BeginDisplayChange();
  for (std::uint16_t i = 0; i < n; ++i)
    machine::memory[offset + i].store(source[i], std::memory_order_relaxed);
  machine::EndDisplayChange();
  if (Host* host = machine::TheHost()) host->DisplayChanged();
}

void ReadVideoMemory(std::uint16_t offset, void* bytes, std::uint16_t count) {
  auto* target = static_cast<std::uint8_t*>(bytes);
  for (std::uint16_t i = 0; i < count; ++i) {
    const int at = offset + i;
    // Past the 4,000 bytes the adapter's memory is not decoded: reads see an open bus.
    target[i] = at < kVideoBytes ? machine::memory[at].load(std::memory_order_relaxed) : 0xFF;
  }
}

void TakeDisplaySnapshot(DisplaySnapshot& snapshot) {
  for (int attempt = 1;; ++attempt) {
    if (attempt % 64 == 0) std::this_thread::yield();  // the writer is busy: let it finish
    const std::uint64_t before = machine::sequence.load(std::memory_order_acquire);
    if ((before & machine::kOpenMask) != 0) continue;
    for (int i = 0; i < kVideoBytes; ++i)
      snapshot.cells[i] = machine::memory[i].load(std::memory_order_relaxed);
    snapshot.cursorVisible = machine::CursorVisible();
    snapshot.cursorOffset = machine::CursorOffset();
    snapshot.cursorStart = machine::CursorStartLine();
    snapshot.cursorEnd = machine::CursorEndLine();
    snapshot.videoMode = machine::mode.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint64_t after = machine::sequence.load(std::memory_order_relaxed);
    if (before == after) {
      snapshot.generation = before >> 8;
      return;
    }
  }
}

}  // namespace pc
