// Helpers of the socket worker's tests: a scripted TCP server on 127.0.0.1
// with its own listening socket and thread, a script table that records its
// entries, descriptor counting and condition waits with deadlines.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ByteArray.h"
#include "platform/script_host.h"

namespace socket_test {

using gh::Bytes;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Open descriptors of this process.
inline int openDescriptorCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
    --count;  // the directory stream itself
  }
  return count;
}

// Polls `done` until it holds or `timeout` has passed; runs `each` before
// every check (a tick of the main thread, say).
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s,
                      const std::function<void()>& each = {}) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (each) each();
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

// A frame from the server: 16-bit little-endian L, then L + 1 body bytes.
inline Bytes serverFrame(const Bytes& body) {
  if (body.empty() || body.size() > 65536) throw std::invalid_argument("body size");
  const size_t l = body.size() - 1;
  // Sized first, not an insert after a braced list: GCC 12 at -O3 warns
  // falsely (-Warray-bounds) on that.
  Bytes f(2 + body.size());
  f[0] = static_cast<uint8_t>(l & 0xFF);
  f[1] = static_cast<uint8_t>(l >> 8);
  std::copy(body.begin(), body.end(), f.begin() + 2);
  return f;
}

inline Bytes filledBody(size_t size, uint8_t seed) {
  Bytes body(size);
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<uint8_t>(seed + i * 7);
  return body;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A script table as a vector of numbers; unset entries hold -1.
class RecordingTable final : public gh::ScriptTable {
 public:
  void rawSetInt(int32_t index, double value) override {
    grow(index);
    values[static_cast<size_t>(index)] = value;
  }
  void rawSetBytes(int32_t firstIndex, const uint8_t* data, size_t count) override {
    grow(firstIndex + static_cast<int32_t>(count) - 1);
    for (size_t i = 0; i < count; ++i) values[static_cast<size_t>(firstIndex) + i] = data[i];
    ++writes;
  }
  // Entries first .. first + count - 1 as bytes.
  Bytes slice(int32_t first, int32_t count) const {
    Bytes out;
    for (int32_t i = first; i < first + count; ++i)
      out.push_back(static_cast<size_t>(i) < values.size() ? static_cast<uint8_t>(values[static_cast<size_t>(i)]) : 0);
    return out;
  }
  std::vector<double> values;
  int writes = 0;

 private:
  void grow(int32_t last) {
    if (last >= 0 && static_cast<size_t>(last) >= values.size()) values.resize(static_cast<size_t>(last) + 1, -1);
  }
};

// A TCP server on 127.0.0.1 whose thread accepts connections (the newest one
// becomes current) and carries out sends and hang-ups in the order the test
// queues them, so that a large send never blocks the test itself. The test
// thread reads from the current connection.
class TestPeer {
 public:
  struct Options {
    int backlog = 8;
    bool acceptAtOnce = true;  // false: hold accepting until allowAccept()
  };

  TestPeer() : TestPeer(Options{}) {}
  explicit TestPeer(Options options) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, options.backlog) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("test peer cannot listen");
    port_ = ntohs(address.sin_port);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("test peer pipe");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    accepting_ = options.acceptAtOnce;
    thread_ = std::thread([this] { serve(); });
  }

  ~TestPeer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake();
    thread_.join();
    if (current_ >= 0) ::close(current_);
    for (int fd : {listenFd_, wakeRead_, wakeWrite_}) ::close(fd);
  }

  uint16_t port() const { return port_; }

  void allowAccept() {
    std::lock_guard lock(mutex_);
    accepting_ = true;
    wake();
  }

  // Waits until `count` connections have been accepted in all.
  bool waitAccepted(int count = 1, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return accepted_ >= count; });
  }
  int acceptedCount() {
    std::lock_guard lock(mutex_);
    return accepted_;
  }

  // Queued on the server thread, in order.
  void send(Bytes bytes) { queue([this, bytes = std::move(bytes)] { sendNow(bytes); }); }
  void hangUp() {
    queue([this] {
      const int fd = takeCurrent();
      if (fd >= 0) ::close(fd);
    });
  }
  // Waits until every queued action has been carried out.
  bool waitIdle(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return actions_.empty() && !busy_; });
  }

  // Reads exactly `count` bytes from the current connection; fewer at the end
  // of the stream or when the deadline passes.
  Bytes read(size_t count, std::chrono::milliseconds timeout = 5s) {
    Bytes out;
    const int fd = current();
    const auto deadline = Clock::now() + timeout;
    while (fd >= 0 && out.size() < count && Clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      uint8_t chunk[65536];
      const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, count - out.size()), 0);
      if (n <= 0) break;
      out.insert(out.end(), chunk, chunk + n);
    }
    return out;
  }

  // True when the client closed its side within the deadline; bytes that
  // arrive before are read and dropped.
  bool waitForEof(std::chrono::milliseconds timeout = 5s) {
    const int fd = current();
    const auto deadline = Clock::now() + timeout;
    while (fd >= 0 && Clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      uint8_t chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
  }

  // True when nothing is waiting to be read right now and the connection is open.
  bool nothingWaiting() {
    const int fd = current();
    uint8_t byte;
    return fd >= 0 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
  }

 private:
  int current() {
    std::lock_guard lock(mutex_);
    return current_;
  }
  int takeCurrent() {
    std::lock_guard lock(mutex_);
    const int fd = current_;
    current_ = -1;
    return fd;
  }
  void wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
  }
  void queue(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
    wake();
  }
  void sendNow(const Bytes& bytes) {
    const int fd = current();
    size_t sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;  // the client is gone
      }
      sent += static_cast<size_t>(n);
    }
  }

  void serve() {
    for (;;) {
      std::function<void()> action;
      bool accepting;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        accepting = accepting_;
        if (!actions_.empty()) {
          action = std::move(actions_.front());
          actions_.pop_front();
          busy_ = true;
        }
      }
      if (action) {
        action();
        std::lock_guard lock(mutex_);
        busy_ = false;
        changed_.notify_all();
        continue;
      }
      pollfd p[2] = {{wakeRead_, POLLIN, 0}, {listenFd_, static_cast<short>(accepting ? POLLIN : 0), 0}};
      if (::poll(p, 2, -1) <= 0) continue;
      if (p[0].revents & POLLIN) {
        char drain[64];
        [[maybe_unused]] const ssize_t n = ::read(wakeRead_, drain, sizeof drain);
      }
      if (p[1].revents & POLLIN) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        if (current_ >= 0) ::close(current_);
        current_ = fd;
        ++accepted_;
        changed_.notify_all();
      }
    }
  }

  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> actions_;
  bool busy_ = false;
  bool stopping_ = false;
  bool accepting_ = true;
  int current_ = -1;
  int accepted_ = 0;
  std::thread thread_;
};

}  // namespace socket_test
