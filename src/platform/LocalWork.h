// Background work done on this machine (package and file reads, decoding)
// that a lockstep run lets finish before each frame starts, so every result
// is delivered in the first frame after its request, on every run. Network
// work is not counted: it keeps its real timing.
//
//   gh::LocalWork pending{"package reader"};
//   pending.begin();   // main thread, before the request is published
//   ...                // the worker publishes its result, then:
//   pending.end();
//
//   // the player, between two frames:
//   if (auto stuck = gh::LocalWork::waitIdle(10s); !stuck.empty()) ...
//
// begin() and end() are idempotent, so a reset may end work whose worker was
// stopped. A worker waiting for the main thread (MainThreadCall) is not
// waited for: the frame it needs must come first.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace gh {

class LocalWork {
 public:
  explicit LocalWork(std::string name) : name_(std::move(name)) {}
  // Ends the work if it is still pending.
  ~LocalWork() { end(); }
  LocalWork(const LocalWork&) = delete;
  LocalWork& operator=(const LocalWork&) = delete;

  void begin();
  void end();
  const std::string& name() const { return name_; }

  // Waits up to `limit` until no counted work is pending (beside workers
  // waiting for the main thread). Returns the names of the work still
  // pending then; empty when everything finished.
  static std::vector<std::string> waitIdle(std::chrono::milliseconds limit);

  // A worker hands a call to the main thread and waits for it to be taken:
  // `enterMainThreadWait` runs `publish` (which posts the call) as one step
  // with counting the worker as waiting, so a frame never starts between the
  // two; `leaveMainThreadWait` is called by whichever side takes the call back
  // (the main thread when it takes it, the worker when it gives up).
  static void enterMainThreadWait(const std::function<void()>& publish);
  static void leaveMainThreadWait();

 private:
  const std::string name_;
  std::atomic<bool> pending_{false};
};

}  // namespace gh
