// Counts the heap allocations made by one watched thread (the socket
// worker), by replacing the global allocation functions of the test binary.
// Include it from exactly one file of a binary.
//
// Every unaligned form is replaced, sized and array deletes included, so that
// memory from these functions is always released by them (the sanitizers'
// own forms would report a mismatch otherwise). The aligned forms stay the
// library's: the worker makes no aligned allocation.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace socket_test {

class WorkerAllocations {
 public:
  // Counts the allocations of `thread` from now on.
  static void watch(pthread_t thread) {
    count_.store(0, std::memory_order_relaxed);
    watched_.store(thread, std::memory_order_release);
    watching_.store(true, std::memory_order_release);
  }
  static void stop() { watching_.store(false, std::memory_order_release); }
  static uint64_t count() { return count_.load(std::memory_order_acquire); }

  static void note() {
    if (watching_.load(std::memory_order_acquire) && pthread_equal(pthread_self(), watched_.load(std::memory_order_acquire)))
      count_.fetch_add(1, std::memory_order_acq_rel);
  }

 private:
  static inline std::atomic<bool> watching_{false};
  static inline std::atomic<pthread_t> watched_{};
  static inline std::atomic<uint64_t> count_{0};
};

inline void* countedAlloc(std::size_t size) {
  WorkerAllocations::note();
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace socket_test

void* operator new(std::size_t size) {
  if (void* p = socket_test::countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = socket_test::countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return socket_test::countedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return socket_test::countedAlloc(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
