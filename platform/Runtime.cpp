// The run-time library: the exit-procedure chain, program end, run-time errors and the
// heap with its failure policy.

#include "platform/Runtime.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/private/Machine.h"

namespace pc {
namespace {

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

std::atomic<ExitProcedure> exitProcedure{nullptr};
std::atomic<HeapErrorHook> heapErrorHook{nullptr};
std::atomic<std::size_t> heapInUse{0};
std::atomic<std::size_t> heapLimit{kNoLimit};

static_assert(std::atomic<ExitProcedure>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

void RunExitProcedures() {
  // Cleared before each call, so a procedure that ends the program again (or puts the
  // one it replaced back) continues the chain instead of running itself twice.
  while (ExitProcedure procedure = exitProcedure.exchange(nullptr, std::memory_order_acq_rel)) {
    procedure();
  }
}

[[noreturn]] void EndProcess(std::uint8_t code, const char* message) {
  if (Host* host = CurrentHost()) host->Exit(code, message);
  // No host: the process ends here, with the message on standard error.
  if (message != nullptr) {
    (void)!::write(STDERR_FILENO, message, std::strlen(message));
    (void)!::write(STDERR_FILENO, "\n", 1);
  }
  ::_exit(code);
}

// The allocator is no place for an interrupt: a handler that frees memory (the exit
// procedures, when the Pause key ends the program) would wait forever for the lock held
// by the code it interrupted. So the heap's own work runs with interrupts disabled, and
// a handler that comes meanwhile runs right after it.
void* AllocateUninterrupted(std::size_t size) {
  const bool wereEnabled = InterruptsEnabled();
  DisableInterrupts();
  void* block = ::operator new(size, std::nothrow);
  if (wereEnabled) EnableInterrupts();
  return block;
}

void FreeUninterrupted(void* block) {
  const bool wereEnabled = InterruptsEnabled();
  DisableInterrupts();
  ::operator delete(block);
  if (wereEnabled) EnableInterrupts();
}

}  // namespace

namespace machine {
void ResetRuntime() {
  exitProcedure.store(nullptr);
  heapErrorHook.store(nullptr);
  heapLimit.store(kNoLimit);
  // heapInUse stays: blocks handed out before a reset are still handed out.
}
}  // namespace machine

ExitProcedure GetExitProcedure() {
  return exitProcedure.load(std::memory_order_acquire);
}
void SetExitProcedure(ExitProcedure procedure) {
  exitProcedure.store(procedure, std::memory_order_release);
}

void EndProgram(std::uint8_t code) {
  RunExitProcedures();
  DosExit(code);
}

void RunError(std::uint8_t code, const char* message) {
  RunExitProcedures();
  EndProcess(code, message);
}

void DosExit(std::uint8_t code) {
  EndProcess(code, nullptr);
}

HeapErrorHook GetHeapErrorHook() {
  return heapErrorHook.load(std::memory_order_acquire);
}
void SetHeapErrorHook(HeapErrorHook hook) {
  heapErrorHook.store(hook, std::memory_order_release);
}

void SetHeapLimit(std::size_t bytes) {
  const std::size_t inUse = heapInUse.load(std::memory_order_acquire);
  heapLimit.store(bytes >= kNoLimit - inUse ? kNoLimit - 1 : inUse + bytes,
                  std::memory_order_release);
}
void ClearHeapLimit() {
  heapLimit.store(kNoLimit, std::memory_order_release);
}
std::size_t HeapInUse() {
  return heapInUse.load(std::memory_order_acquire);
}

void* GetMem(std::size_t size) {
  void* block = nullptr;
  const std::size_t inUse = heapInUse.load(std::memory_order_acquire);
  const std::size_t limit = heapLimit.load(std::memory_order_acquire);
  if (limit == kNoLimit || (inUse <= limit && size <= limit - inUse)) {
    block = AllocateUninterrupted(size == 0 ? 1 : size);
  }
  if (block != nullptr) {
    heapInUse.fetch_add(size, std::memory_order_acq_rel);
    return block;
  }
  const HeapErrorHook hook = heapErrorHook.load(std::memory_order_acquire);
  if (hook != nullptr && hook(size) == HeapFailure::ReturnNull) return nullptr;
  RunError(kHeapOverflowCode, kHeapOverflowMessage);
}

void FreeMem(void* block, std::size_t size) {
  if (block == nullptr) return;
  FreeUninterrupted(block);
  heapInUse.fetch_sub(size, std::memory_order_acq_rel);
}

}  // namespace pc
