// The body of the socket worker thread: one pass every 15 ms that handles a
// close or connect request, receives, cuts frames into `qRecv` and writes the
// frames waiting in `qSend`.
#pragma once

#include <cstdint>
#include <string>

#include "net/SocketManager.h"
#include "platform/Worker.h"

namespace gh {

class SocketWorker {
 public:
  SocketWorker(SocketManager::State& state, const Worker::Token& token) : s_(state), token_(token) {}
  SocketWorker(const SocketWorker&) = delete;
  SocketWorker& operator=(const SocketWorker&) = delete;

  // Passes until stop is requested or a failure ends the thread; then
  // closes what only this thread may close and marks the worker as ended.
  void run();

 private:
  void pass();
  bool connect(const std::string& host, int32_t port);
  bool connectSocket(const std::string& host, int32_t port);
  // Receives and cuts; false when the connection is gone.
  bool receive();
  void writeQueued();
  // The socket still reports itself connected (used while waiting for a slot).
  bool stillConnected();

  // closeSocket, run by the worker: shuts down and closes its live socket and
  // sets `step` to 0. Nothing when the main thread is releasing it.
  void closeOwn();
  // Connection lost: closes the socket; `step` 3 unless a close raced it.
  void loseConnection();
  // Closes a socket the main thread released; forgets one it is releasing
  // only once it is released.
  void closeIfReleased();
  void releaseOwn();
  bool usable() const { return fd_ >= 0 && s_.socket.isLive(fd_); }

  friend class RecvSlots;
  SocketManager::State& s_;
  const Worker::Token& token_;
  int fd_ = -1;  // the descriptor this thread created and has not closed yet
};

}  // namespace gh
