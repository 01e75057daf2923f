// The one integer through which the main thread and a worker hand work over.
//
// Fields of a request or a result are written before the new state is
// published (release) and read after the state is loaded (acquire); nothing
// else orders them. A transition that must not overwrite the other side's
// value goes through `compareAndPublish`.
#pragma once

#include <atomic>
#include <cstdint>

namespace gh {

class HandOverState {
 public:
  explicit HandOverState(int32_t initial) : value_(initial) {}
  HandOverState(const HandOverState&) = delete;
  HandOverState& operator=(const HandOverState&) = delete;

  void publish(int32_t state) { value_.store(state, std::memory_order_release); }
  int32_t load() const { return value_.load(std::memory_order_acquire); }
  // Sets `state` only if the value is still `expected`.
  bool compareAndPublish(int32_t expected, int32_t state) {
    return value_.compare_exchange_strong(expected, state, std::memory_order_acq_rel, std::memory_order_acquire);
  }

 private:
  static_assert(std::atomic<int32_t>::is_always_lock_free);
  std::atomic<int32_t> value_;
};

}  // namespace gh
