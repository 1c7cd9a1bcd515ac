#pragma once
// The run-time library: the heap with its failure policy, the chain of exit procedures,
// program end with an exit code, and byte streams.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace pc {

// ---------------------------------------------------------------------------------
// Exit procedures and program end
//
// One program-wide current exit procedure. A module that takes over part of the machine
// remembers the current one and puts its own in its place; its procedure puts the
// remembered one back when it has run. EndProgram calls the current procedure again and
// again (clearing it before each call) until none is left, so they run newest first.

using ExitProcedure = void (*)();
ExitProcedure GetExitProcedure();
void SetExitProcedure(ExitProcedure procedure);

/// Runs the exit procedures, then ends the program with the code. Safe to call from
/// interrupt context (the Pause key ends the program from inside the keyboard interrupt).
[[noreturn]] void EndProgram(std::uint8_t code);

/// A run-time error: ends the program like EndProgram and, once the host has given the
/// terminal back, tells the user `message` on standard error.
[[noreturn]] void RunError(std::uint8_t code, const char* message);

/// Exit code and message of a failed allocation under the Stop policy.
inline constexpr std::uint8_t kHeapOverflowCode = 203;
inline constexpr const char* kHeapOverflowMessage =
    "Laufzeitfehler 203: nicht genug Arbeitsspeicher";

// ---------------------------------------------------------------------------------
// Heap
//
// All of the system's objects come from here. What a failed allocation does is decided
// by the heap-error hook: Stop ends the program through RunError (exit procedures run,
// exit code kHeapOverflowCode), ReturnNull yields a null pointer. Without a hook, Stop.

enum class HeapFailure { Stop, ReturnNull };
using HeapErrorHook = HeapFailure (*)(std::size_t size);
HeapErrorHook GetHeapErrorHook();
void SetHeapErrorHook(HeapErrorHook hook);

/// `size` bytes, or null (see the policy above). Not for interrupt context.
void* GetMem(std::size_t size);
void FreeMem(void* block, std::size_t size);

/// For tests: from now on GetMem hands out at most `bytes` more than is in use now
/// (blocks given back make room again); beyond that it fails as if the heap were full,
/// so that the null and stop paths can be reached at will. AttachHost lifts the limit.
void SetHeapLimit(std::size_t bytes);
void ClearHeapLimit();
/// Bytes handed out by GetMem and not yet given back with FreeMem.
std::size_t HeapInUse();

/// An object of type T built in GetMem's memory, or null when that yields null.
template <class T, class... Args>
T* New(Args&&... args) {
  void* block = GetMem(sizeof(T));
  if (block == nullptr) return nullptr;
  return ::new (block) T(std::forward<Args>(args)...);
}
template <class T>
void Dispose(T* object) {
  if (object == nullptr) return;
  object->~T();
  FreeMem(object, sizeof(T));
}

// ---------------------------------------------------------------------------------
// Byte streams

/// A plain sequence of bytes with an error state. A failed transfer records its error
/// and moves nothing; later transfers are still attempted.
class ByteStream {
 public:
  enum class Error { None, EndOfData, WriteFailure, NotOpen, OsError };

  virtual ~ByteStream() = default;
  /// One byte; false (and the error recorded) when none could be read.
  virtual bool ReadByte(std::uint8_t& byte) = 0;
  /// One byte; false (and the error recorded) when it could not be written.
  virtual bool WriteByte(std::uint8_t byte) = 0;

  /// The first error since the stream was opened or the error was cleared.
  Error GetError() const { return error_; }
  void ClearError() { error_ = Error::None; }

 protected:
  void Fail(Error error) {
    if (error_ == Error::None) error_ = error;
  }

 private:
  Error error_ = Error::None;
};

}  // namespace pc
