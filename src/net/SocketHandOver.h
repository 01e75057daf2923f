// The words through which the main thread and the socket worker hand over
// state besides the report step (a HandOverState): the close/connect
// request, the worker's hand-off flag and the socket itself, each one
// lock-free atomic with its orders spelled out; and the host to connect to,
// under one short lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace gh {

// `isClosing` and "a host to connect to is set" in one word, so that
// `connect` publishes its close request, host and port in one store and the
// worker sees either all of them or none.
class SocketRequest {
 public:
  static constexpr uint32_t CLOSE = 1;    // isClosing
  static constexpr uint32_t CONNECT = 2;  // ip and port hold a host to connect to

  SocketRequest() = default;
  SocketRequest(const SocketRequest&) = delete;
  SocketRequest& operator=(const SocketRequest&) = delete;

  // Fields the bits stand for are written before.
  void publish(uint32_t bits) { value_.fetch_or(bits, std::memory_order_acq_rel); }
  uint32_t load() const { return value_.load(std::memory_order_acquire); }
  // The taker clears only bits it has acted on, after reading their fields.
  void clear(uint32_t bits) { value_.fetch_and(~bits, std::memory_order_acq_rel); }
  void reset() { value_.store(0, std::memory_order_release); }

 private:
  static_assert(std::atomic<uint32_t>::is_always_lock_free);
  std::atomic<uint32_t> value_{0};
};

// `ip` and `port`: written by `connect`, taken by the worker. One short lock
// covers the pair and the CONNECT bit, so that a second `connect` before the
// worker took the first simply replaces it, and the worker takes exactly the
// host whose CONNECT bit it clears.
class SocketTarget {
 public:
  SocketTarget() = default;
  SocketTarget(const SocketTarget&) = delete;
  SocketTarget& operator=(const SocketTarget&) = delete;

  // Main thread: stores the host and publishes it with the close request.
  void offer(const std::string& host, int32_t port, SocketRequest& request) {
    std::lock_guard lock(mutex_);
    ip_ = host;
    port_ = port;
    request.publish(SocketRequest::CLOSE | SocketRequest::CONNECT);
  }
  // Worker, without a socket: takes the offered host, if any, and clears
  // both bits (a close request is met, there is no socket).
  bool take(std::string& host, int32_t& port, SocketRequest& request) {
    std::lock_guard lock(mutex_);
    if (!(request.load() & SocketRequest::CONNECT)) return false;
    host = std::move(ip_);
    ip_.clear();
    port = port_;
    request.clear(SocketRequest::CLOSE | SocketRequest::CONNECT);
    return true;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    ip_.clear();
    port_ = 0;
  }

 private:
  std::mutex mutex_;
  std::string ip_;
  int32_t port_ = 0;
};

// A flag one thread raises and the other watches: whether the worker still
// takes part in the socket word's hand-off.
class SocketFlag {
 public:
  SocketFlag() = default;
  SocketFlag(const SocketFlag&) = delete;
  SocketFlag& operator=(const SocketFlag&) = delete;

  // Sequentially consistent: the socket hand-off below relies on a total
  // order between this flag and the socket word.
  void set(bool on) { value_.store(on, std::memory_order_seq_cst); }
  bool load() const { return value_.load(std::memory_order_seq_cst); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> value_{false};
};

// `SocketManager.socket`: the worker's descriptor as both threads see it.
//
// The worker creates the socket and is the only one that closes it while it
// is alive. The main thread (destroy, teardown) never closes a descriptor the
// worker may still be using: it marks the socket released, shuts it down and
// leaves the close to the worker's next pass. Only when the worker has ended
// does the main thread close a released socket itself. Every step is one
// compare-and-swap on one word, so exactly one side closes each descriptor
// and nobody touches a descriptor number after its close.
class SocketHandle {
 public:
  SocketHandle() = default;
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;

  // Worker: makes `fd` the current socket (from none).
  void publish(int fd) { word_.store(encode(fd, LIVE), std::memory_order_seq_cst); }

  bool hasLive() const { return tag(word_.load(std::memory_order_seq_cst)) == LIVE; }
  bool isLive(int fd) const { return word_.load(std::memory_order_seq_cst) == encode(fd, LIVE); }
  bool isReleased(int fd) const { return word_.load(std::memory_order_seq_cst) == encode(fd, RELEASED); }
  // The live descriptor, or -1.
  int liveFd() const {
    const int64_t w = word_.load(std::memory_order_seq_cst);
    return tag(w) == LIVE ? fdOf(w) : -1;
  }
  // A released descriptor nobody has closed yet, or -1.
  int releasedFd() const {
    const int64_t w = word_.load(std::memory_order_seq_cst);
    return tag(w) == RELEASED ? fdOf(w) : -1;
  }

  // Worker: takes its live socket back to close it. False when the main
  // thread has started releasing it.
  bool takeLive(int fd) { return exchangeWord(encode(fd, LIVE), NONE); }

  // Main thread: marks the live socket as being released; `fd` receives it.
  bool beginRelease(int& fd) {
    int64_t w = word_.load(std::memory_order_seq_cst);
    while (tag(w) == LIVE) {
      if (word_.compare_exchange_weak(w, encode(fdOf(w), RELEASING), std::memory_order_seq_cst)) {
        fd = fdOf(w);
        return true;
      }
    }
    return false;
  }
  // Main thread: the socket is shut down and may now be closed.
  void endRelease(int fd) { word_.store(encode(fd, RELEASED), std::memory_order_seq_cst); }

  // Either side: takes a released socket to close it; one caller wins.
  bool takeReleased(int fd) { return exchangeWord(encode(fd, RELEASED), NONE); }

 private:
  static constexpr int64_t NONE = -1;
  static constexpr int64_t LIVE = 0;
  static constexpr int64_t RELEASING = 1;
  static constexpr int64_t RELEASED = 2;

  static int64_t encode(int fd, int64_t tag) { return (static_cast<int64_t>(fd) << 2) | tag; }
  static int64_t tag(int64_t w) { return w < 0 ? NONE : (w & 3); }
  static int fdOf(int64_t w) { return static_cast<int>(w >> 2); }

  bool exchangeWord(int64_t expected, int64_t desired) {
    return word_.compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
  }

  static_assert(std::atomic<int64_t>::is_always_lock_free);
  std::atomic<int64_t> word_{NONE};
};

}  // namespace gh
