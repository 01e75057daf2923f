// A small framed TCP server of our own for trying the socket worker
// (`gamehost echo-server`, the demo package, the tests and the benchmark).
//
// Every client frame ([n][b1][n payload bytes], as `SocketManager.send`
// writes it) is answered with one frame in the server-to-client layout that
// carries the same bytes after byte 0: length field L = n, body = b1 and the
// payload. A script so finds bufSend[1..N-1] again in recvTable[1..N-1].
//
// In flood mode the server instead sends frames of a fixed body size back to
// back, staying at most `floodWindow` frames ahead of the client. Each client
// frame then acknowledges the number of frames it names in its payload bytes
// 0 and 1 (16-bit little-endian); the first four body bytes of every flood
// frame hold its sequence number, little-endian.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/ByteArray.h"

namespace gh {

class EchoServer {
 public:
  static constexpr uint16_t DEFAULT_PORT = 8765;
  static constexpr size_t MAX_CLIENTS = 64;

  struct Options {
    std::string host = "127.0.0.1";  // numeric IPv4 address to listen on
    uint16_t port = DEFAULT_PORT;    // 0: any free port
    int32_t floodBodySize = 0;       // 1..32766 turns flood mode on
    int32_t floodWindow = 100;       // frames sent ahead of the acknowledgements
  };

  explicit EchoServer(Options options);
  ~EchoServer();
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  // Binds, listens and serves on a thread of its own. Throws
  // std::runtime_error naming the address when it cannot listen.
  void start();
  // Stops serving and closes every socket; safe to call twice.
  void stop();

  uint16_t port() const { return port_; }
  uint64_t framesAnswered() const { return framesAnswered_.load(std::memory_order_relaxed); }
  uint64_t framesFlooded() const { return framesFlooded_.load(std::memory_order_relaxed); }

 private:
  struct Client {
    int fd = -1;
    Bytes in;
    Bytes out;
    size_t outSent = 0;
    int64_t inFlight = 0;
    uint32_t sequence = 0;
    bool failed = false;
  };

  void serve();
  void acceptClients();
  void readFrom(Client& client);
  void answer(Client& client, const uint8_t* frame, size_t size);
  void flood(Client& client);
  void writeTo(Client& client);
  bool wantsInput(const Client& client) const;

  Options options_;
  uint16_t port_ = 0;
  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::vector<Client> clients_;
  Bytes floodFrame_;
  std::thread thread_;
  std::atomic<uint64_t> framesAnswered_{0};
  std::atomic<uint64_t> framesFlooded_{0};
};

}  // namespace gh
