#include "platform/MainThreadCall.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/LocalWork.h"

namespace gh {

namespace {
constexpr auto kPollInterval = std::chrono::microseconds(200);
}

void MainThreadCall::run(const std::function<void()>& call, const std::function<bool()>& giveUp) {
  call_ = &call;
  error_.clear();
  LocalWork::enterMainThreadWait([this] { state_.publish(kPending); });
  for (;;) {
    const int32_t state = state_.load();
    if (state == kDone || state == kFailed) {
      std::string error = std::move(error_);
      call_ = nullptr;
      state_.publish(kIdle);
      if (state == kFailed) throw std::runtime_error(error);
      return;
    }
    if (state == kPending && giveUp()) {
      // Fails only when the main thread took the call just now; then its end
      // is awaited like any other.
      if (state_.compareAndPublish(kPending, kIdle)) {
        LocalWork::leaveMainThreadWait();
        call_ = nullptr;
        throw std::runtime_error(kGaveUp);
      }
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool MainThreadCall::serve() {
  if (!state_.compareAndPublish(kPending, kRunning)) return false;
  // The worker goes on once the call has run: a lockstep frame waits for it again.
  LocalWork::leaveMainThreadWait();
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
  state_.publish(outcome);
  return true;
}

}  // namespace gh
