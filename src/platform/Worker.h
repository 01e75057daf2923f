// One background thread of the host, and the registry of all of them.
//
//   gh::Worker worker("package reader");
//   worker.start([](const gh::Worker::Token& token) {
//     while (token.sleepFor(30ms)) poll();    // false once stop is requested
//   });
//   worker.requestStop();                     // ends after its current job
//   worker.stop(2s);                          // request, wait, join
//
// Every started thread joins one process-wide registry; the player drains it
// at exit, so no subsystem is stopped by name. A worker started again while
// its previous thread is still ending (stuck in a name lookup, say) returns at
// once: the old thread is left to end on its own and the new body begins only
// once it has, so two generations never run side by side.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gh {

class Worker {
 public:
  struct Run;

  // What a body sees of its own thread.
  class Token {
   public:
    explicit Token(Run& run) : run_(run) {}
    bool stopRequested() const;
    // Waits for `period`, or less when stop is requested (false then) or the
    // worker is woken.
    bool sleepFor(std::chrono::milliseconds period) const;

   private:
    Run& run_;
  };
  using Body = std::function<void(const Token&)>;

  explicit Worker(std::string name);
  // Requests stop and leaves the thread to end on its own.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts `body` on a new thread. An exception escaping the body is logged
  // as an error naming the worker; it ends the thread, never the process.
  void start(Body body);
  void requestStop();
  // Ends the body's current sleepFor early (or its next one, if it is not
  // sleeping): new work need not wait out a poll period.
  void wake();
  // Requests stop and waits up to `deadline` for the thread to end; true when
  // it ended (it is joined) or none runs. False when it is still running: it
  // is left to end on its own.
  bool stop(std::chrono::milliseconds deadline);
  // The same for a caller that must not go on with the thread running (a
  // reset in tests): throws std::runtime_error naming the worker instead.
  void stopOrThrow(std::chrono::milliseconds deadline);
  // A thread was started and has not ended yet.
  bool alive() const;
  bool stopRequested() const;
  const std::string& name() const { return name_; }
  // The running thread's handle (CPU clocks and allocation counting in tests
  // and benchmarks); stale once it has ended.
  std::thread::native_handle_type nativeHandle() const;

 private:
  std::string name_;
  std::shared_ptr<Run> run_;
};

// Every thread any Worker started, until it ended and was joined.
class WorkerRegistry {
 public:
  // Requests every running thread to stop, waits up to `deadline` for all of
  // them together and joins those that ended. Returns the names of the ones
  // still running.
  static std::vector<std::string> drain(std::chrono::milliseconds deadline);
  // Names of the threads started and not yet ended.
  static std::vector<std::string> running();
};

}  // namespace gh
