#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using gh::test::AllocationCounter;

// The zero-allocation checks of the socket tests and benchmarks are only as
// good as this count.
TEST(AllocationCounter, CountsTheWatchedThreadAndTheLiveBytes) {
  const int64_t before = AllocationCounter::liveBytes();
  AllocationCounter::resetPeak();
  AllocationCounter::watch(0, pthread_self());
  auto block = std::make_unique<char[]>(1 << 20);
  EXPECT_EQ(AllocationCounter::count(0), 1u);
  EXPECT_EQ(AllocationCounter::count(1), 0u);
  EXPECT_GE(AllocationCounter::liveBytes() - before, 1 << 20);
  block.reset();
  EXPECT_LT(AllocationCounter::liveBytes() - before, 1 << 20);
  EXPECT_GE(AllocationCounter::peakBytes() - before, 1 << 20);

  AllocationCounter::stopWatching();
  auto after = std::make_unique<int>(2);
  EXPECT_EQ(AllocationCounter::count(0), 1u);
}

// The decode benchmark counts the pixel buffers its worker thread makes.
TEST(AllocationCounter, CountsOneSizeOnEveryThread) {
  std::vector<std::unique_ptr<char[]>> kept;
  kept.reserve(3);
  AllocationCounter::watchSize(12345);
  std::thread([&kept] {
    kept.push_back(std::make_unique<char[]>(12345));
    kept.push_back(std::make_unique<char[]>(12344));
  }).join();
  kept.push_back(std::make_unique<char[]>(12345));
  EXPECT_EQ(AllocationCounter::sizeCount(), 2u);
  AllocationCounter::watchSize(54321);
  EXPECT_EQ(AllocationCounter::sizeCount(), 0u);
}

}  // namespace
