#include "platform/MainThreadCall.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace gh {

namespace {
constexpr auto kPollInterval = std::chrono::microseconds(200);
}

void MainThreadCall::run(const std::function<void()>& call, const std::function<bool()>& giveUp) {
  call_ = &call;
  error_.clear();
  state_.store(kPending, std::memory_order_release);
  for (;;) {
    const int32_t state = state_.load(std::memory_order_acquire);
    if (state == kDone || state == kFailed) {
      std::string error = std::move(error_);
      call_ = nullptr;
      state_.store(kIdle, std::memory_order_release);
      if (state == kFailed) throw std::runtime_error(error);
      return;
    }
    if (state == kPending && giveUp()) {
      int32_t expected = kPending;
      // Fails only when the main thread took the call just now; then its end
      // is awaited like any other.
      if (state_.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel)) {
        call_ = nullptr;
        throw std::runtime_error(kGaveUp);
      }
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

void MainThreadCall::serve() {
  int32_t expected = kPending;
  if (!state_.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel)) return;
  int32_t outcome = kDone;
  try {
    (*call_)();
  } catch (const std::exception& e) {
    error_ = e.what();
    outcome = kFailed;
  } catch (...) {
    error_ = "the hook failed with an unknown error";
    outcome = kFailed;
  }
  state_.store(outcome, std::memory_order_release);
}

}  // namespace gh
