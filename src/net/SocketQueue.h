// `SocketManager.Queue`: a ring of fixed-size byte slots with one producer
// thread and one consumer thread.
//
// The producer fills `back()` and commits it with `push()`; the consumer reads
// `front()` and releases it with `pop()`. Each index is written by one side
// only; a push publishes the slot's bytes (release) and the consumer's load of
// `qb` (acquire) sees them, and the same the other way round for `qf`, so the
// producer never overwrites a slot that is still being read. One slot always
// stays empty: a ring of n slots holds at most n - 1 frames. Slots are reused
// without clearing.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/ByteArray.h"

namespace gh {

class SocketQueue {
 public:
  SocketQueue() = default;
  SocketQueue(const SocketQueue&) = delete;
  SocketQueue& operator=(const SocketQueue&) = delete;

  // Allocates `bufLen` slots of `subLen` bytes and empties the ring. Only
  // while neither thread uses the queue. Keeps the slots when the sizes match.
  void init(int32_t bufLen, int32_t subLen);

  // Producer side.
  Bytes* back();  // nullptr when the queue is full (or has no slots)
  void push();    // throws std::logic_error when full

  // Consumer side.
  Bytes* front();  // nullptr when empty
  void pop();      // throws std::logic_error when empty

  int32_t bufLen() const { return bufLen_; }
  int32_t subLen() const { return subLen_; }
  // Frames waiting; exact only on a thread that is one of the two ends.
  int32_t count() const;

 private:
  int32_t next(int32_t index) const { return index + 1 == bufLen_ ? 0 : index + 1; }

  // Apart, so that the two threads do not share a cache line for them.
  alignas(64) std::atomic<int32_t> qb_{0};
  alignas(64) std::atomic<int32_t> qf_{0};
  alignas(64) std::vector<Bytes> buf_;
  int32_t bufLen_ = 0;
  int32_t subLen_ = 0;
};

}  // namespace gh
