/*
 * A ring of preallocated byte slots that passes frames from one writer to one reader without a
 * lock. The writer fills the slot from back and then calls push; the reader uses the slot from
 * front and then calls pop. Each index is stored with release and loaded by the other side with
 * acquire, so slot contents are visible before the index that exposes them.
 */
#include "net/SocketQueue.h"

#include <stdexcept>

#include "net/SocketMessages.h"

namespace gh {

// Neither side may be using the queue here. Unchanged sizes keep the slots and their old bytes.
void SocketQueue::init(int32_t bufLen, int32_t subLen) {
  if (bufLen < 2 || subLen < 1) throw std::invalid_argument(socket_msg::queueBadSize(bufLen, subLen));
  if (bufLen != bufLen_ || subLen != subLen_) {
    buf_.assign(static_cast<size_t>(bufLen), Bytes(static_cast<size_t>(subLen)));
    bufLen_ = bufLen;
    subLen_ = subLen;
  }
  qb_.store(0, std::memory_order_release);
  qf_.store(0, std::memory_order_release);
}

Bytes* SocketQueue::back() {
  if (bufLen_ == 0) return nullptr;
  const int32_t qb = qb_.load(std::memory_order_relaxed);
  if (next(qb) == qf_.load(std::memory_order_acquire)) return nullptr;
  return &buf_[static_cast<size_t>(qb)];
}

void SocketQueue::push() {
  if (back() == nullptr) throw std::logic_error(socket_msg::QUEUE_PUSH_FULL);
  qb_.store(next(qb_.load(std::memory_order_relaxed)), std::memory_order_release);
}

Bytes* SocketQueue::front() {
  if (bufLen_ == 0) return nullptr;
  const int32_t qf = qf_.load(std::memory_order_relaxed);
  if (qf == qb_.load(std::memory_order_acquire)) return nullptr;
  return &buf_[static_cast<size_t>(qf)];
}

void SocketQueue::pop() {
  if (front() == nullptr) throw std::logic_error(socket_msg::QUEUE_POP_EMPTY);
  qf_.store(next(qf_.load(std::memory_order_relaxed)), std::memory_order_release);
}

int32_t SocketQueue::count() const {
  if (bufLen_ == 0) return 0;
  // Negative once the write index has wrapped: with 4 slots, 1 - 3 = -2, and adding 4 gives 2.
  const int32_t n = qb_.load(std::memory_order_acquire) - qf_.load(std::memory_order_acquire);
  return n < 0 ? n + bufLen_ : n;
}

}  // namespace gh
