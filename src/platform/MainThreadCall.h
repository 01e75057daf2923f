// One call handed from a worker thread to the main thread, and its answer.
//
// The worker posts a call and waits; the main thread runs it in its next
// `serve()` and posts the outcome back. The slot is one atomic word: the call
// is written before it is published, the outcome before it is answered. A
// waiting worker may give up while the call is still unserved (its owner is
// stopping, so no frame may come); once the main thread has taken the call,
// the worker waits for its end, which is a bounded wait.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/HandOverState.h"

namespace gh {

class MainThreadCall {
 public:
  MainThreadCall() = default;
  MainThreadCall(const MainThreadCall&) = delete;
  MainThreadCall& operator=(const MainThreadCall&) = delete;

  // Worker side: runs `call` on the main thread and returns when it has run.
  // Throws std::runtime_error with the call's error text when it failed, and
  // with `kGaveUp` when `giveUp()` turned true before the main thread took
  // it. One worker uses a slot at a time.
  void run(const std::function<void()>& call, const std::function<bool()>& giveUp);

  // Main-thread side: runs the pending call, if there is one; true when it did.
  bool serve();
  // Whether a call waits for the main thread.
  bool pending() const { return state_.load() == kPending; }

  static constexpr const char* kGaveUp = "the main thread did not run the hook before the worker was stopped";

 private:
  enum : int32_t { kIdle, kPending, kRunning, kDone, kFailed };
  HandOverState state_{kIdle};
  const std::function<void()>* call_ = nullptr;
  std::string error_;
};

}  // namespace gh
