#include "net/SocketWorker.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "net/SocketConnector.h"
#include "net/SocketFrameCutter.h"
#include "net/SocketMessages.h"
#include "platform/Log.h"

namespace gh {
namespace {

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// Sends all `count` bytes or returns the errno of the failure. A socket that
// cannot take more right now is a failure too: the worker never blocks here.
int sendAll(int fd, const uint8_t* data, size_t count) {
  while (count > 0) {
    const ssize_t n = ::send(fd, data, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

// The receive queue as the cutter's sink: when it is full, waits in 150 ms
// steps for `update` to free a slot, as long as the socket stays connected.
class RecvSlots final : public FrameSlots {
 public:
  explicit RecvSlots(SocketWorker& worker) : w_(worker) {}

  uint8_t* acquire() override {
    for (;;) {
      if (Bytes* slot = w_.s_.qRecv.back()) return slot->data();
      if (!w_.token_.sleepFor(std::chrono::milliseconds(SocketManager::RECV_SLOT_WAIT_MS))) return nullptr;
      if (!w_.stillConnected()) {
        w_.loseConnection();
        return nullptr;
      }
    }
  }
  void commit() override { w_.s_.qRecv.push(); }

 private:
  SocketWorker& w_;
};

void SocketWorker::run() {
  try {
    while (token_.sleepFor(std::chrono::milliseconds(SocketManager::POLL_MS))) pass();
    // Told to stop: a socket this thread still holds has nobody else to close it.
    releaseOwn();
  } catch (const std::exception& e) {
    Log::error(socket_msg::workerEnded(e.what()));
  } catch (...) {
    Log::error(socket_msg::workerEnded("unknown error"));
  }
  s_.workerAlive.set(false);
  // Released by the main thread just now: whichever side wins closes it.
  if (fd_ >= 0 && s_.socket.takeReleased(fd_)) ::close(fd_);
}

void SocketWorker::pass() {
  closeIfReleased();
  if (fd_ >= 0 && !usable()) return;  // the main thread is releasing it

  const uint32_t request = s_.request.load();
  if (request & SocketRequest::CLOSE) closeOwn();
  std::string host;
  int32_t port = 0;
  const bool takeHost = fd_ < 0 && s_.target.take(host, port, s_.request);
  if (!takeHost && (request & SocketRequest::CLOSE)) s_.request.clear(SocketRequest::CLOSE);

  if (fd_ >= 0) {
    if (!usable()) return;
  } else if (!takeHost || !connect(host, port)) {
    return;
  }
  if (!receive()) return;
  writeQueued();
}

// -- Connecting ----

bool SocketWorker::connect(const std::string& host, int32_t port) {
  const bool connected = connectSocket(host, port);
  // Stopped or released by destroy meanwhile (a name lookup can take long):
  // nothing to report; a later worker may already own the step. Checked and
  // published under the lock of the stop request, so that a result never
  // lands after destroy has reset the step.
  std::unique_lock lock(s_.resultLock);
  if (token_.stopRequested() || (fd_ >= 0 && !usable())) {
    lock.unlock();
    releaseOwn();
    return false;
  }
  if (connected) {
    Log::log(socket_msg::connectSuccess(host, port));
    s_.bufRecvLen.store(0, std::memory_order_relaxed);
    while (s_.qSend.front() != nullptr) s_.qSend.pop();
    s_.step.publish(SocketManager::STEP_CONNECTED);
    return true;
  }
  Log::log(socket_msg::connectFail(host, port));
  releaseOwn();
  s_.step.publish(SocketManager::STEP_LOST);
  return false;
}

bool SocketWorker::connectSocket(const std::string& host, int32_t port) {
  const int family = socket_net::probeAddressFamily(s_.probeHost.c_str());
  if (family == AF_UNSPEC || token_.stopRequested()) return false;
  fd_ = socket_net::openStreamSocket(family);
  if (fd_ < 0) return false;
  s_.socket.publish(fd_);

  const socket_net::AddrInfoList addresses = socket_net::resolve(host, port, family);
  if (token_.stopRequested()) return false;
  for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
    if (a != addresses.get()) {
      // A failed connect leaves a socket unusable: the next address gets a new one.
      releaseOwn();
      if (fd_ >= 0) return false;
      fd_ = socket_net::openStreamSocket(family);
      if (fd_ < 0) return false;
      s_.socket.publish(fd_);
    }
    if (socket_net::connectTo(fd_, *a)) return socket_net::setNonBlocking(fd_);
    if (!usable()) return false;
  }
  return false;
}

// -- Receiving ----

bool SocketWorker::receive() {
  Bytes& buffer = *s_.bufRecv;
  const int32_t capacity = static_cast<int32_t>(buffer.size());
  int32_t length = s_.bufRecvLen.load(std::memory_order_relaxed);
  const ssize_t n = ::recv(fd_, buffer.data() + length, static_cast<size_t>(capacity - length), MSG_DONTWAIT);
  // End of stream counts as a lost connection at once: a later failed send
  // would leave the game believing it is still connected.
  if (n == 0 || (n < 0 && !wouldBlock(errno))) {
    if (!usable()) return false;
    Log::log(socket_msg::NOT_CONNECTED);
    loseConnection();
    return false;
  }
  if (n > 0) length += static_cast<int32_t>(n);
  s_.bufRecvLen.store(length, std::memory_order_relaxed);
  if (length == capacity) {
    loseConnection();
    return false;
  }

  RecvSlots slots(*this);
  const CutResult cut = cutFrames(buffer.data(), length, s_.qRecv.subLen(), slots);
  s_.bufRecvLen.store(length, std::memory_order_relaxed);
  if (cut.stop == CutStop::TooLong) {
    Log::error(socket_msg::frameTooLong(cut.frameSize, s_.qRecv.subLen()));
    loseConnection();
    return false;
  }
  return cut.stop != CutStop::NoSlot;
}

bool SocketWorker::stillConnected() {
  if (!usable()) return false;
  uint8_t byte = 0;
  const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return true;
  return n < 0 && wouldBlock(errno);
}

// -- Sending ----

void SocketWorker::writeQueued() {
  if (!usable()) return;
  while (const Bytes* slot = s_.qSend.front()) {
    const int error = sendAll(fd_, slot->data(), static_cast<size_t>((*slot)[0]) + 2);
    if (error != 0) {
      if (!usable()) return;
      Log::error(socket_msg::sendFailed(socket_net::errorText(error)));
      loseConnection();
      return;
    }
    s_.qSend.pop();
  }
}

// -- Closing ----

void SocketWorker::closeOwn() {
  if (fd_ < 0 || !s_.socket.takeLive(fd_)) return;
  socket_net::shutdownAndClose(fd_);
  fd_ = -1;
  s_.step.publish(SocketManager::STEP_NONE);
}

void SocketWorker::loseConnection() {
  if (fd_ < 0 || !s_.socket.takeLive(fd_)) return;  // being released: that close stands
  socket_net::shutdownAndClose(fd_);
  fd_ = -1;
  // Only a connection still counted as up becomes lost; a `close` that came
  // first keeps step 0, so no disconnect is reported for it.
  for (int32_t step = s_.step.load(); step == SocketManager::STEP_CONNECTED || step == SocketManager::STEP_REPORTED;
       step = s_.step.load()) {
    if (s_.step.compareAndPublish(step, SocketManager::STEP_LOST)) break;
  }
}

void SocketWorker::closeIfReleased() {
  if (fd_ >= 0 && s_.socket.takeReleased(fd_)) {
    ::close(fd_);
    fd_ = -1;
  }
}

void SocketWorker::releaseOwn() {
  closeIfReleased();
  if (fd_ >= 0 && s_.socket.takeLive(fd_)) {
    socket_net::shutdownAndClose(fd_);
    fd_ = -1;
  }
}

}  // namespace gh
