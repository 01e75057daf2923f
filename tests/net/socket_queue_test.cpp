// The socket worker's ring of fixed slots and its frame cutter, on one thread.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "net/SocketFrameCutter.h"
#include "net/SocketQueue.h"
#include "platform/ByteArray.h"

namespace {

using gh::Bytes;
using gh::SocketQueue;

// -- Ring ----

TEST(SocketQueue, HoldsOneFrameLessThanItHasSlots) {
  SocketQueue q;
  q.init(64, 1024);
  for (int i = 0; i < 63; ++i) {
    // back() only lends the next free slot; the frame counts once push() is called, so the bytes
    // must be written between the two.
    Bytes* slot = q.back();
    ASSERT_NE(slot, nullptr) << "frame " << i;
    EXPECT_EQ(slot->size(), 1024u);
    (*slot)[0] = static_cast<uint8_t>(i);
    q.push();
  }
  EXPECT_EQ(q.count(), 63);
  // With 63 of the 64 slots taken the ring is full: back() gives null instead of a slot, and
  // push() throws, so the oldest frame cannot be overwritten.
  EXPECT_EQ(q.back(), nullptr);
  EXPECT_THROW(q.push(), std::logic_error);
  for (int i = 0; i < 63; ++i) {
    ASSERT_NE(q.front(), nullptr);
    EXPECT_EQ((*q.front())[0], i) << "oldest first";
    q.pop();
  }
  EXPECT_EQ(q.front(), nullptr);
  EXPECT_THROW(q.pop(), std::logic_error);
}

TEST(SocketQueue, WrapsAroundAndReusesSlotsWithoutClearing) {
  SocketQueue q;
  q.init(3, 4);
  for (int round = 0; round < 7; ++round) {
    Bytes* slot = q.back();
    ASSERT_NE(slot, nullptr);
    // Rounds 0 to 2 each fill one of the three slots with 0xEE. Rounds 3 to 6 reuse those slots
    // and write byte 0 only, so finding 0xEE in byte 3 shows that the ring does not clear a slot.
    if (round < 3) std::memset(slot->data(), 0xEE, 4);
    (*slot)[0] = static_cast<uint8_t>(round);
    q.push();
    ASSERT_EQ(q.count(), 1);
    EXPECT_EQ((*q.front())[0], round);
    EXPECT_EQ((*q.front())[3], 0xEE) << "leftover of an earlier frame in round " << round;
    q.pop();
  }
}

TEST(SocketQueue, WithoutSlotsIsEmptyAndFull) {
  SocketQueue q;
  EXPECT_EQ(q.back(), nullptr);
  EXPECT_EQ(q.front(), nullptr);
  EXPECT_THROW(q.push(), std::logic_error);
  EXPECT_THROW(q.pop(), std::logic_error);
  // A ring holds one frame less than its slots, so a single slot could hold none; init rejects it,
  // as it does a slot size of 0.
  EXPECT_THROW(q.init(1, 8), std::invalid_argument);
  EXPECT_THROW(q.init(4, 0), std::invalid_argument);
}

TEST(SocketQueue, InitAgainEmptiesTheRing) {
  SocketQueue q;
  q.init(4, 8);
  q.back();
  q.push();
  q.init(4, 8);
  EXPECT_EQ(q.count(), 0);
  EXPECT_EQ(q.front(), nullptr);
}

// -- Frame cutter ----

// Collects cut frames; gives up after `limit` slots.
class CollectedSlots final : public gh::FrameSlots {
 public:
  explicit CollectedSlots(size_t slotSize, size_t limit = SIZE_MAX) : slot_(slotSize), limit_(limit) {}
  // Every call hands out the same buffer, which works because commit() copies the frame out before
  // the next acquire().
  uint8_t* acquire() override { return frames.size() < limit_ ? slot_.data() : nullptr; }
  void commit() override {
    // The size comes from the frame's own header, since the buffer may still hold the tail of a
    // longer earlier frame. A length field of 5 means 8 bytes: 2 for the field and 6 of body.
    const size_t size = static_cast<size_t>(slot_[0] | (slot_[1] << 8)) + 3;
    frames.emplace_back(slot_.begin(), slot_.begin() + static_cast<std::ptrdiff_t>(size));
  }
  std::vector<Bytes> frames;

 private:
  Bytes slot_;
  size_t limit_;
};

// Builds a frame of lengthField + 3 bytes, low length byte first: 300 gives 0x2C, 0x01 and 301
// fill bytes.
Bytes frame(uint16_t lengthField, uint8_t fill) {
  Bytes f(static_cast<size_t>(lengthField) + 3, fill);
  f[0] = static_cast<uint8_t>(lengthField & 0xFF);
  f[1] = static_cast<uint8_t>(lengthField >> 8);
  return f;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct CutCase {
  const char* name;
  Bytes input;
  gh::CutStop stop;
  std::vector<size_t> frameSizes;
  size_t left;  // bytes moved to the start for the next receive
};

TEST(SocketFrameCutter, CutsWholeFramesAndKeepsTheRest) {
  // The limit is 32768 bytes, so length field 32765 just fits and 32766 makes 32769. An oversized
  // frame is reported only when all its bytes are there; until then the result is NeedMore. Either
  // way its bytes stay in the buffer and count in `left`.
  const std::vector<CutCase> cases = {
      {"nothing", {}, gh::CutStop::NeedMore, {}, 0},
      {"length field alone", {0, 0}, gh::CutStop::NeedMore, {}, 2},
      {"smallest frame", {0, 0, 0x41}, gh::CutStop::NeedMore, {3}, 0},
      {"several frames", concat({frame(0, 1), frame(5, 2), frame(300, 3)}), gh::CutStop::NeedMore, {3, 8, 303}, 0},
      {"frame and a partial one", concat({frame(4, 1), Bytes{9, 0, 1, 2}}), gh::CutStop::NeedMore, {7}, 4},
      {"largest frame", frame(32765, 7), gh::CutStop::NeedMore, {32768}, 0},
      {"one byte too long", concat({frame(1, 1), frame(32766, 2)}), gh::CutStop::TooLong, {4}, 32769},
      {"too long, not yet whole", concat({frame(1, 1), Bytes{0xFE, 0x7F, 0}}), gh::CutStop::NeedMore, {4}, 3},
      {"garbage length, not yet whole", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, gh::CutStop::NeedMore, {}, 4},
      {"garbage length, whole", frame(65535, 0xFF), gh::CutStop::TooLong, {}, 65538},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes buffer = c.input;
    // Keeps data() usable for the empty case; the length is taken from c.input, so the padding
    // byte is not counted as received.
    buffer.resize(std::max<size_t>(buffer.size(), 1));
    int32_t length = static_cast<int32_t>(c.input.size());
    CollectedSlots slots(32768);
    // `length` goes in as the bytes received and comes back as the bytes left uncut.
    const gh::CutResult result = gh::cutFrames(buffer.data(), length, 32768, slots);
    EXPECT_EQ(result.stop, c.stop);
    ASSERT_EQ(slots.frames.size(), c.frameSizes.size());
    size_t offset = 0;
    for (size_t i = 0; i < slots.frames.size(); ++i) {
      ASSERT_EQ(slots.frames[i].size(), c.frameSizes[i]);
      EXPECT_TRUE(std::equal(slots.frames[i].begin(), slots.frames[i].end(), c.input.begin() + offset));
      offset += c.frameSizes[i];
    }
    EXPECT_EQ(result.frames, static_cast<int32_t>(c.frameSizes.size()));
    ASSERT_EQ(length, static_cast<int32_t>(c.left));
    // `offset` is now the sum of the cut frames, which is where the rest began in the input.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, c.input.begin() + offset)) << "rest moved to start";
  }
}

TEST(SocketFrameCutter, ReportsTheAnnouncedSizeOfATooLongFrame) {
  Bytes buffer = frame(32766, 1);
  int32_t length = static_cast<int32_t>(buffer.size());
  CollectedSlots slots(32768);
  const gh::CutResult result = gh::cutFrames(buffer.data(), length, 32768, slots);
  EXPECT_EQ(result.stop, gh::CutStop::TooLong);
  EXPECT_EQ(result.frameSize, 32769);
}

TEST(SocketFrameCutter, StopsWhenNoSlotIsGivenAndKeepsUncutFrames) {
  Bytes buffer = concat({frame(0, 1), frame(1, 2), frame(2, 3)});
  // The cutter moves bytes within `buffer`, so the comparison needs an untouched copy.
  const Bytes input = buffer;
  int32_t length = static_cast<int32_t>(buffer.size());
  // The limit of 1 makes the second acquire() return null.
  CollectedSlots slots(32768, 1);
  const gh::CutResult result = gh::cutFrames(buffer.data(), length, 32768, slots);
  EXPECT_EQ(result.stop, gh::CutStop::NoSlot);
  EXPECT_EQ(result.frames, 1);
  // The frames take 3, 4 and 5 bytes; only the first is cut.
  ASSERT_EQ(length, 4 + 5);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, input.begin() + 3));
}

}  // namespace
