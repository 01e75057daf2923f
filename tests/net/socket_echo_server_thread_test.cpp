// The host's echo server (gamehost echo-server) against raw client sockets on
// 127.0.0.1: echoes in the server-to-client layout, the acknowledged flood
// window, clients that leave, and the errors of start.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "net/EchoServer.h"
#include "socket_test_peer.h"

namespace socket_test {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A blocking client socket connected to the server.
class Client {
 public:
  explicit Client(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("client cannot connect");
  }
  ~Client() { close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void send(const Bytes& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Exactly `count` bytes, or fewer when the deadline passes first.
  Bytes read(size_t count, std::chrono::milliseconds timeout = 5s) {
    Bytes out;
    const auto deadline = Clock::now() + timeout;
    while (out.size() < count && Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      uint8_t chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, std::min(sizeof chunk, count - out.size()), 0);
      if (n <= 0) break;
      out.insert(out.end(), chunk, chunk + n);
    }
    return out;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A client frame: byte 0 = payload size n, byte 1, then n payload bytes.
Bytes clientFrame(uint8_t byte1, const Bytes& payload) {
  // Sized first, not an insert after a braced list: GCC 12 at -O3 warns
  // falsely (-Warray-bounds) on that.
  Bytes f(2 + payload.size());
  f[0] = static_cast<uint8_t>(payload.size());
  f[1] = byte1;
  std::copy(payload.begin(), payload.end(), f.begin() + 2);
  return f;
}
// What the server answers to it: L = n, then byte 1 and the payload.
Bytes echoOf(uint8_t byte1, const Bytes& payload) {
  Bytes f(3 + payload.size());
  f[0] = static_cast<uint8_t>(payload.size());
  f[2] = byte1;
  std::copy(payload.begin(), payload.end(), f.begin() + 3);
  return f;
}

class EchoServerTest : public ::testing::Test {
 protected:
  void SetUp() override { descriptorsBefore_ = openDescriptorCount(); }
  void TearDown() override { EXPECT_EQ(openDescriptorCount(), descriptorsBefore_) << "a descriptor was leaked"; }

 private:
  int descriptorsBefore_ = 0;
};

TEST_F(EchoServerTest, EchoesEveryClientFrameWhateverTheSegments) {
  gh::EchoServer server({.port = 0});
  server.start();
  Client client(server.port());
  const Bytes big = filledBody(255, 3);
  // Several frames in one write, one frame over three writes, the shortest and longest.
  client.send(concat({clientFrame(7, {1, 2}), clientFrame(0, {}), clientFrame(9, {4})}));
  const Bytes split = clientFrame(0x42, big);
  client.send(Bytes(split.begin(), split.begin() + 1));
  client.send(Bytes(split.begin() + 1, split.begin() + 100));
  client.send(Bytes(split.begin() + 100, split.end()));
  const Bytes expected = concat({echoOf(7, {1, 2}), echoOf(0, {}), echoOf(9, {4}), echoOf(0x42, big)});
  EXPECT_EQ(client.read(expected.size()), expected);
  EXPECT_EQ(server.framesAnswered(), 4u);
}

TEST_F(EchoServerTest, AClientThatLeavesMidFrameDoesNotDisturbTheOthers) {
  gh::EchoServer server({.port = 0});
  server.start();
  Client staying(server.port());
  {
    Client leaving(server.port());
    leaving.send({200, 1, 2, 3});  // announces 200 payload bytes, sends 2
  }
  staying.send(clientFrame(5, {6}));
  EXPECT_EQ(staying.read(4), echoOf(5, {6}));
  Client another(server.port());
  another.send(clientFrame(8, {}));
  EXPECT_EQ(another.read(3), echoOf(8, {}));
}

TEST_F(EchoServerTest, FloodStaysWithinItsWindowUntilAcknowledged) {
  gh::EchoServer server({.port = 0, .floodBodySize = 10, .floodWindow = 5});
  server.start();
  Client client(server.port());
  // Frame i: L = 9, then the sequence number (4 bytes, little-endian) and fill.
  const auto sequenceAt = [](const Bytes& stream, size_t frame) {
    const size_t at = frame * 12;
    EXPECT_EQ(stream[at], 9);
    EXPECT_EQ(stream[at + 1], 0);
    return stream[at + 2] | (stream[at + 3] << 8) | (stream[at + 4] << 16) | (stream[at + 5] << 24);
  };
  const Bytes first = client.read(5 * 12);
  ASSERT_EQ(first.size(), 60u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(sequenceAt(first, i), static_cast<int>(i));
  EXPECT_EQ(server.framesFlooded(), 5u) << "the server ran ahead of its window";

  client.send(clientFrame(0, {3, 0}));  // acknowledges three frames
  const Bytes next = client.read(3 * 12);
  ASSERT_EQ(next.size(), 36u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sequenceAt(next, i), static_cast<int>(5 + i));
  EXPECT_EQ(server.framesFlooded(), 8u);
  EXPECT_EQ(server.framesAnswered(), 0u) << "flood mode answers no frame";
}

TEST_F(EchoServerTest, StartFailuresNameTheAddress) {
  EXPECT_THAT([] { gh::EchoServer({.port = 0, .floodBodySize = 32767}).start(); },
              ThrowsMessage<std::runtime_error>(HasSubstr("flood body size 32767 is outside 1..32766")));
  EXPECT_THAT([] { gh::EchoServer({.host = "not-an-address", .port = 0}).start(); },
              ThrowsMessage<std::runtime_error>(HasSubstr("cannot listen on not-an-address:0")));
  gh::EchoServer first({.port = 0});
  first.start();
  const uint16_t taken = first.port();
  EXPECT_THAT([taken] { gh::EchoServer({.port = taken}).start(); },
              ThrowsMessage<std::runtime_error>(HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(taken))));
  first.stop();
  first.stop();  // twice is harmless
}

}  // namespace
}  // namespace socket_test
