#pragma once
// A fixed single-producer single-consumer ring: a host thread pushes, the main thread
// (possibly inside a signal handler) pops. Lock-free and allocation-free; a push that
// does not fit is dropped.

#include <array>
#include <atomic>
#include <cstddef>

namespace pc::machine {

template <class T, std::size_t N>
class SpscRing {
  static_assert((N & (N - 1)) == 0, "the capacity is a power of two");

 public:
  bool Push(const T& item) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    if (tail - head == N) return false;
    items_[tail & (N - 1)] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  bool Pop(T& item) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    if (head == tail) return false;
    item = items_[head & (N - 1)];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  bool Empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
  }
  std::size_t Free() const {
    return N - (tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire));
  }

  /// Only while neither side runs (power-on reset).
  void Clear() {
    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_relaxed);
  }

 private:
  std::array<T, N> items_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};

}  // namespace pc::machine
