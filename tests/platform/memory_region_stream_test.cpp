/*
 * Checks a stream laid over memory that the caller owns, with the length (bytes holding data) kept
 * apart from the capacity (bytes that may be written). The position may lie past the length: reads
 * there give nothing, and a write there first fills the gap with zeros. A write over the capacity
 * or a seek below zero throws and leaves the position where it was.
 */
#include "platform/MemoryRegionStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Stream.h"

namespace {

using gh::SeekOrigin;

TEST(MemoryRegionStream, ReadsClampToTheLengthAndAdvance) {
  uint8_t region[5] = {1, 2, 3, 4, 5};
  MemoryRegionStream s(region, 5);
  EXPECT_FALSE(s.CanWrite());
  EXPECT_EQ(s.Capacity(), 5);
  uint8_t out[8] = {};
  EXPECT_EQ(s.Read(out, 1, 3), 3);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[3], 3);
  EXPECT_EQ(s.Position(), 3);
  // Two bytes are left after position 3, so asking for 8 gives 2. From then on Read answers 0 and
  // ReadByte -1.
  EXPECT_EQ(s.Read(out, 0, 8), 2);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(s.Read(out, 0, 8), 0);
  EXPECT_EQ(s.ReadByte(), -1);
  s.setPosition(4);
  EXPECT_EQ(s.ReadByte(), 5);
  EXPECT_THROW(s.Read(out, -1, 1), std::invalid_argument);
}

TEST(MemoryRegionStream, SeeksFromEachOriginAndAllowsPastTheEnd) {
  uint8_t region[10] = {};
  MemoryRegionStream s(region, 10);
  struct Case {
    int64_t offset;
    SeekOrigin origin;
    int64_t expected;
  } cases[] = {{3, SeekOrigin::Begin, 3}, {2, SeekOrigin::Current, 5}, {-4, SeekOrigin::End, 6},
               {5, SeekOrigin::End, 15}, {-15, SeekOrigin::Current, 0}};
  // The cases share one stream, so their order matters: 3, 3+2=5, 10-4=6, 10+5=15, 15-15=0.
  for (const Case& c : cases) EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected);
  uint8_t out[1];
  s.setPosition(15);
  EXPECT_EQ(s.Read(out, 0, 1), 0);
  EXPECT_THROW(s.Seek(-16, SeekOrigin::Current), std::out_of_range);
  EXPECT_EQ(s.Position(), 15);
  EXPECT_THROW(s.setPosition(-1), std::out_of_range);
  // One more would overflow int64_t, so the seek has to be refused without relying on the wrapped
  // sum.
  s.setPosition(std::numeric_limits<int64_t>::max());
  EXPECT_THROW(s.Seek(1, SeekOrigin::Current), std::out_of_range);
}

TEST(MemoryRegionStream, WritesExtendTheLengthUpToTheCapacity) {
  uint8_t region[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // Length 2, capacity 8, writable. Three bytes written at position 1 end at 4, which becomes the
  // new length.
  MemoryRegionStream s(region, 2, 8, true);
  const uint8_t data[4] = {1, 2, 3, 4};
  s.setPosition(1);
  s.Write(data, 0, 3);
  EXPECT_EQ(s.Length(), 4);
  EXPECT_EQ(region[1], 1);
  EXPECT_EQ(region[3], 3);
  // Past the capacity: nothing is written, nothing moves.
  EXPECT_THROW(s.Write(data, 0, 5), std::runtime_error);
  EXPECT_EQ(s.Position(), 4);
  EXPECT_EQ(s.Length(), 4);
  EXPECT_EQ(region[4], 9);
  // A write after a seek past the end fills the gap with zeros.
  s.setPosition(6);
  s.Write(data, 3, 1);
  EXPECT_EQ(s.Length(), 7);
  EXPECT_EQ(region[4], 0);
  EXPECT_EQ(region[5], 0);
  EXPECT_EQ(region[6], 4);
  // Position plus count overflows here, and a wrapped negative end would look as if it fitted the
  // capacity.
  s.setPosition(std::numeric_limits<int64_t>::max() - 1);
  EXPECT_THROW(s.Write(data, 0, 4), std::runtime_error);
  EXPECT_THROW(s.Write(data, -1, 1), std::invalid_argument);
}

TEST(MemoryRegionStream, ReadOnlyAndClosedStreamsRefuseAndNeverFreeTheRegion) {
  std::vector<uint8_t> region = {1, 2, 3};
  MemoryRegionStream readOnly(region.data(), 3);
  const uint8_t one = 1;
  EXPECT_THROW(readOnly.Write(&one, 0, 1), std::runtime_error);

  MemoryRegionStream s(region.data(), 3, 3, true);
  s.Close();
  EXPECT_FALSE(s.isOpen());
  uint8_t out[1];
  EXPECT_THROW(s.Read(out, 0, 1), std::runtime_error);
  EXPECT_THROW(s.Write(&one, 0, 1), std::runtime_error);
  EXPECT_THROW(s.Seek(0, SeekOrigin::Begin), std::runtime_error);
  EXPECT_EQ(region[2], 3);  // the region is still the caller's
  // A length of 3 does not fit a capacity of 2, so construction fails.
  EXPECT_THROW(MemoryRegionStream(region.data(), 3, 2, true), std::invalid_argument);
}

TEST(MemoryRegionStream, CopiesFromThePositionToTheEndAndExposesThePositionAddress) {
  uint8_t region[4] = {10, 20, 30, 40};
  MemoryRegionStream s(region, 4);
  s.setPosition(1);
  EXPECT_EQ(s.PositionPointer(), region + 1);
  gh::MemoryStream target;
  s.CopyTo(target);
  EXPECT_EQ(target.buffer(), (std::vector<uint8_t>{20, 30, 40}));
}

}  // namespace
