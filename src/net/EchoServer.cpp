/*
 * Runs a TCP server on one background thread that polls a wake pipe, the listening socket and its
 * non-blocking clients. In echo mode each complete client frame is sent back with a two-byte
 * length; in flood mode the server sends numbered frames up to a window, which client frames open
 * again. start prepares all descriptors before it launches the thread, and the thread alone uses
 * the clients until stop wakes and joins it.
 */
#include "net/EchoServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "net/SocketConnector.h"
#include "net/SocketMessages.h"

namespace gh {
namespace {

constexpr size_t READ_CHUNK = 4096;
// Output waiting for a slow client; beyond it the server stops reading from
// that client (or stops flooding it) until it catches up.
constexpr size_t OUT_LIMIT = 64 * 1024;
constexpr int32_t MAX_BODY = 32766;

// Errors after which the connection is still usable; the client is kept and poll tells when to go
// on.
bool transient(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

EchoServer::EchoServer(Options options) : options_(std::move(options)) {}

EchoServer::~EchoServer() { stop(); }

void EchoServer::start() {
  const int32_t body = options_.floodBodySize;
  if (body < 0 || body > MAX_BODY) throw std::runtime_error(socket_msg::echoBadFloodSize(body));
  if (body > 0) {
    // L = body - 1, then the body: sequence number in bytes 0..3, a fill after.
    floodFrame_.assign(static_cast<size_t>(body) + 2, 0xA5);
    // Low byte first: a body of 300 stores 299, as 0x2B 0x01.
    floodFrame_[0] = static_cast<uint8_t>((body - 1) & 0xFF);
    floodFrame_[1] = static_cast<uint8_t>((body - 1) >> 8);
  }

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.port);
  // Takes the error by value and builds the text before stop, whose close calls may change errno.
  // stop releases whatever was opened so far.
  const auto failListen = [&](int error) {
    const std::string text = socket_msg::echoCannotListen(options_.host, options_.port, socket_net::errorText(error));
    stop();
    throw std::runtime_error(text);
  };
  // Accepts a dotted IPv4 address only, not a host name. A malformed address does not set errno,
  // hence the explicit EINVAL.
  if (::inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr) != 1) failListen(EINVAL);

  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (listenFd_ < 0) failListen(errno);
  const int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 16) != 0)
    failListen(errno);
  // With a configured port of 0 the system picks one, so the real port is read back.
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);

  int wake[2];
  // serve polls without a timeout; a byte in this pipe is how stop interrupts it.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) failListen(errno);
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  thread_ = std::thread([this] { serve(); });
}

void EchoServer::stop() {
  // The thread uses clients_ and the descriptors without a lock, so it must be joined before
  // anything is closed.
  if (thread_.joinable()) {
    const uint8_t byte = 1;
    while (::write(wakeWrite_, &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (Client& client : clients_) ::close(client.fd);
  clients_.clear();
  for (int* fd : {&listenFd_, &wakeRead_, &wakeWrite_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void EchoServer::serve() {
  std::vector<pollfd> polled;
  for (;;) {
    polled.clear();
    polled.push_back({wakeRead_, POLLIN, 0});
    // At MAX_CLIENTS new connections wait in the listen backlog. The entry itself stays, so that
    // client i is found at index i + 2.
    polled.push_back({listenFd_, static_cast<short>(clients_.size() < MAX_CLIENTS ? POLLIN : 0), 0});
    for (Client& client : clients_) {
      // Runs before the events are chosen, so that freshly queued frames already ask for POLLOUT.
      if (options_.floodBodySize > 0) flood(client);
      short events = wantsInput(client) ? POLLIN : 0;
      if (client.outSent < client.out.size()) events |= POLLOUT;
      polled.push_back({client.fd, events, 0});
    }
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (polled[0].revents != 0) return;
    // Clients accepted below are polled from the next round on.
    for (size_t i = 0, n = clients_.size(); i < n; ++i) {
      const short revents = polled[i + 2].revents;
      // Hang-ups and errors also go to readFrom, where recv reports them and the client is marked
      // failed.
      if (revents & (POLLIN | POLLHUP | POLLERR)) readFrom(clients_[i]);
      if (!clients_[i].failed && (revents & POLLOUT)) writeTo(clients_[i]);
    }
    // Accepting and erasing wait until the loop above is done, because both change clients_ and
    // would break its match with polled.
    if (polled[1].revents & POLLIN) acceptClients();
    for (Client& client : clients_)
      if (client.failed) ::close(client.fd);
    std::erase_if(clients_, [](const Client& client) { return client.failed; });
  }
}

void EchoServer::acceptClients() {
  while (clients_.size() < MAX_CLIENTS) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    Client client;
    client.fd = fd;
    // An unfinished frame holds at most 256 bytes, so it fits together with a full chunk without
    // reallocation.
    client.in.reserve(READ_CHUNK + 258);
    clients_.push_back(std::move(client));
  }
}

bool EchoServer::wantsInput(const Client& client) const {
  return client.out.size() - client.outSent < OUT_LIMIT;
}

void EchoServer::readFrom(Client& client) {
  uint8_t chunk[READ_CHUNK];
  const ssize_t n = ::recv(client.fd, chunk, sizeof chunk, 0);
  if (n <= 0) {
    // A result of 0 means that the peer closed the connection.
    client.failed = n == 0 || !transient(errno);
    return;
  }
  client.in.insert(client.in.end(), chunk, chunk + n);
  size_t off = 0;
  // A client frame is byte 0 + 2 bytes long: 2 to 257 bytes, never too long.
  while (off < client.in.size() && client.in.size() - off >= static_cast<size_t>(client.in[off]) + 2) {
    const size_t size = static_cast<size_t>(client.in[off]) + 2;
    answer(client, client.in.data() + off, size);
    off += size;
  }
  // Keeps an unfinished frame for the next read: a first byte of 5 needs 7 bytes in all.
  client.in.erase(client.in.begin(), client.in.begin() + static_cast<std::ptrdiff_t>(off));
}

void EchoServer::answer(Client& client, const uint8_t* frame, size_t size) {
  if (options_.floodBodySize > 0) {
    // Bytes 2 and 3, low byte first, say how many flood frames to take off the window: 0x2C 0x01
    // takes off 300. Stopping at 0 keeps too large a count from widening the window.
    if (size >= 4) client.inFlight = std::max<int64_t>(0, client.inFlight - (frame[2] | (frame[3] << 8)));
    return;
  }
  // The one-byte length widens to two: 0x05 and six bytes come back as 0x05 0x00 and the same six
  // bytes.
  client.out.push_back(frame[0]);
  client.out.push_back(0);
  client.out.insert(client.out.end(), frame + 1, frame + size);
  framesAnswered_.fetch_add(1, std::memory_order_relaxed);
}

void EchoServer::flood(Client& client) {
  while (client.inFlight < options_.floodWindow && client.out.size() - client.outSent < OUT_LIMIT) {
    // An index rather than a pointer, since the insert may move the buffer.
    const size_t at = client.out.size();
    client.out.insert(client.out.end(), floodFrame_.begin(), floodFrame_.end());
    // Writes the sequence number low byte first; a body under 4 bytes gets only its low bytes.
    for (size_t i = 0; i < 4 && 2 + i < floodFrame_.size(); ++i)
      client.out[at + 2 + i] = static_cast<uint8_t>(client.sequence >> (8 * i));
    ++client.sequence;
    ++client.inFlight;
    framesFlooded_.fetch_add(1, std::memory_order_relaxed);
  }
}

void EchoServer::writeTo(Client& client) {
  while (client.outSent < client.out.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // by default ends the process.
    const ssize_t n =
        ::send(client.fd, client.out.data() + client.outSent, client.out.size() - client.outSent, MSG_NOSIGNAL);
    if (n < 0) {
      client.failed = !transient(errno);
      break;
    }
    client.outSent += static_cast<size_t>(n);
  }
  // Sent bytes are dropped when the queue is empty or more than OUT_LIMIT of them have built up,
  // which avoids shifting the buffer after every partial send.
  if (client.outSent == client.out.size()) {
    client.out.clear();
    client.outSent = 0;
  } else if (client.outSent > OUT_LIMIT) {
    client.out.erase(client.out.begin(), client.out.begin() + static_cast<std::ptrdiff_t>(client.outSent));
    client.outSent = 0;
  }
}

}  // namespace gh
