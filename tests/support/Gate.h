// A one-way gate between a test and a worker or server thread: the thread
// waits at it until the test opens it (or a generous deadline passes, so that
// a failed test cannot hang the thread).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace gh::test {

class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

}  // namespace gh::test

namespace gh::test {

// Opens the gate when the scope ends; declare it after the server that waits
// at the gate, so that a failing test releases the server before joining it.
class OpenAtExit {
 public:
  explicit OpenAtExit(Gate& gate) : gate_(gate) {}
  ~OpenAtExit() { gate_.open(); }
  OpenAtExit(const OpenAtExit&) = delete;
  OpenAtExit& operator=(const OpenAtExit&) = delete;

 private:
  Gate& gate_;
};

}  // namespace gh::test
