// Tasks spread over frames: C++20 coroutines resumed on the main thread.
//
//   gh::engine::Task unpack(...) {
//     co_await gh::engine::endOfFrame();          // resume at the end of this frame
//     co_await gh::engine::untilDone(*request);   // resume once the request is done
//   }
//   component.StartCoroutine(unpack(...));
//
// The engine owns a started task; when its owner component is torn down the
// coroutine frame is destroyed without being resumed again, so code after the
// last wait (a completion callback, say) never runs.
//
// Nothing that owns memory may be created inside a co_await expression: GCC 12
// destroys such temporaries twice (a lambda capturing a shared pointer drops
// the pointee under the task). Hence untilDone() holds a plain pointer, and a
// waitUntil() whose condition captures anything but references is bound to a
// named awaiter first:  auto ready = waitUntil(...); co_await ready;
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace gh::engine {

class Task {
 public:
  enum class Wait { None, EndOfFrame, Condition };

  struct promise_type {
    Wait wait = Wait::None;
    std::function<bool()> condition;
    std::exception_ptr exception;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  Handle handle() const { return handle_; }
  Handle release() { return std::exchange(handle_, {}); }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

struct EndOfFrameAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept { h.promise().wait = Task::Wait::EndOfFrame; }
  void await_resume() const noexcept {}
};

struct ConditionAwaiter {
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(Task::Handle h) {
    h.promise().wait = Task::Wait::Condition;
    h.promise().condition = std::move(condition);
  }
  void await_resume() const noexcept {}
};

// Waits for anything with isDone() (a URL request, say) that outlives the wait.
// The condition is made inside await_suspend, so the co_await expression has
// only a trivially destructible temporary.
template <class Request>
struct DoneAwaiter {
  const Request* request;
  bool await_ready() const { return request->isDone(); }
  void await_suspend(Task::Handle h) const {
    h.promise().wait = Task::Wait::Condition;
    h.promise().condition = [r = request] { return r->isDone(); };
  }
  void await_resume() const noexcept {}
};

// Resumes the task after the frame has been drawn.
inline EndOfFrameAwaiter endOfFrame() { return {}; }
// Resumes the task on the first frame (after the frame ticks) on which the
// condition holds.
inline ConditionAwaiter waitUntil(std::function<bool()> condition) { return {std::move(condition)}; }
// Resumes the task on the first frame on which request.isDone() holds.
template <class Request>
DoneAwaiter<Request> untilDone(const Request& request) {
  return {&request};
}

}  // namespace gh::engine
