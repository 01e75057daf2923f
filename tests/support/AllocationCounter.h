// Counts heap allocations in a test or benchmark binary: per watched thread
// (how many operator new calls it made), of one watched size on any thread,
// and the bytes live on the heap with their peak. Link the object library gh_test_allocations, which replaces the
// global operator new and delete of the binary.
//
// Every unaligned form is replaced, sized, nothrow and array deletes
// included, so that memory from these functions is always released by them
// (the sanitizers' own forms would report a mismatch otherwise). The aligned
// forms stay the library's and are not counted.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace gh::test {

class AllocationCounter {
 public:
  static constexpr int kSlots = 2;

  // Counts the allocations of `thread` in `slot` (0 or 1) from now on.
  static void watch(int slot, pthread_t thread);
  // Ends every watch; the counts keep their values.
  static void stopWatching();
  static uint64_t count(int slot);

  // Counts the allocations of exactly `size` bytes, on any thread, from now on.
  static void watchSize(std::size_t size);
  static uint64_t sizeCount();

  // Bytes live on the heap, and the most that were live since resetPeak().
  static int64_t liveBytes();
  static int64_t peakBytes();
  static void resetPeak();
};

}  // namespace gh::test
