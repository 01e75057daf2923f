/*
 * Replaces the global operator new and delete with versions built on malloc and free that keep
 * statistics. An allocation runs through countedAlloc to noteAllocation, a release through
 * countedFree, and the static methods only set up or read the shared atomics. Nothing on the
 * counting path may itself use operator new, or it would call itself without end.
 */
#include "support/AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace gh::test {
namespace {

struct Slot {
  std::atomic<bool> on{false};
  std::atomic<pthread_t> thread{};
  std::atomic<uint64_t> count{0};
};

// These are constant-initialized, so allocations made by static constructors before main are
// already counted correctly.
Slot slots[AllocationCounter::kSlots];
std::atomic<size_t> watchedSize{0};  // 0: no size watched
std::atomic<uint64_t> watchedSizeCount{0};
std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};

void noteAllocation(void* p, size_t requested) {
  const size_t watched = watchedSize.load(std::memory_order_relaxed);
  if (watched != 0 && requested == watched) watchedSizeCount.fetch_add(1, std::memory_order_relaxed);
  // The usable size is counted, not the requested one, because countedFree has only the pointer
  // and must subtract the same amount.
  const auto size = static_cast<int64_t>(malloc_usable_size(p));
  const int64_t now = live.fetch_add(size, std::memory_order_relaxed) + size;
  int64_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen`, so the loop ends as soon as another thread has recorded a
  // peak at least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  const pthread_t self = pthread_self();
  for (Slot& slot : slots)
    if (slot.on.load(std::memory_order_acquire) && pthread_equal(self, slot.thread.load(std::memory_order_acquire)))
      slot.count.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void AllocationCounter::watch(int slot, pthread_t thread) {
  Slot& s = slots[slot];
  // The slot is switched off while its count and thread change and switched on last, so a thread
  // that sees the new `on` also sees the new values.
  s.on.store(false, std::memory_order_release);
  s.count.store(0, std::memory_order_relaxed);
  s.thread.store(thread, std::memory_order_release);
  s.on.store(true, std::memory_order_release);
}

void AllocationCounter::stopWatching() {
  for (Slot& slot : slots) slot.on.store(false, std::memory_order_release);
}

uint64_t AllocationCounter::count(int slot) { return slots[slot].count.load(std::memory_order_acquire); }

void AllocationCounter::watchSize(size_t size) {
  watchedSize.store(size, std::memory_order_relaxed);
  watchedSizeCount.store(0, std::memory_order_relaxed);
}

uint64_t AllocationCounter::sizeCount() { return watchedSizeCount.load(std::memory_order_relaxed); }

int64_t AllocationCounter::liveBytes() { return live.load(std::memory_order_relaxed); }
int64_t AllocationCounter::peakBytes() { return peak.load(std::memory_order_relaxed); }
// Restarts from the bytes now live, since the peak can never be below them.
void AllocationCounter::resetPeak() { peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed); }

// The replaced functions call these.
void* countedAlloc(std::size_t size) noexcept {
  // malloc(0) may return null, which would look like a failure, so one byte is requested.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p) noteAllocation(p, size);
  return p;
}

void countedFree(void* p) noexcept {
  if (!p) return;
  // The size has to be read before the block is freed.
  live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace gh::test

void* operator new(std::size_t size) {
  if (void* p = gh::test::countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = gh::test::countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return gh::test::countedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return gh::test::countedAlloc(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { gh::test::countedFree(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { gh::test::countedFree(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { gh::test::countedFree(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { gh::test::countedFree(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { gh::test::countedFree(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { gh::test::countedFree(p); }
