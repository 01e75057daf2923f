// A scripted HTTP server on 127.0.0.1 for what nginx will not do on request:
// no length, a body cut off, an answer that never comes, a body longer than
// the HEAD said, a deflate body, garbage under a gzip label.
//
// One server thread; connections are served one after another, each request
// answered by the handler's `Reply`. The destructor wakes and joins the
// thread, also while a reply is held back.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/http/Ports.h"

namespace gh::test {

class RawHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::string version;  // "HTTP/1.1"
    std::map<std::string, std::string> headers;  // lower-case names
    std::string header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
  };
  struct Reply {
    std::string bytes;          // sent as they are
    bool close = true;          // close the connection after the bytes
    bool neverAnswer = false;   // hold the request until the client hangs up
    // Called between `bytes` and `rest`, on the server thread: a test holds
    // the body half-way here.
    std::function<void()> beforeRest;
    std::string rest;
    // When set, `rest` goes out one byte per this interval (a trickling
    // server), until the client hangs up or the server stops.
    std::chrono::milliseconds trickle{0};
  };
  using Handler = std::function<Reply(const Request&)>;

  // "HTTP/1.1 <status>" with the headers and the body (left out for HEAD).
  static Reply answer(const Request& request, const std::string& status, const std::vector<std::string>& headers,
                      const std::string& body, bool close = true) {
    Reply reply;
    reply.bytes = "HTTP/1.1 " + status + "\r\n";
    for (const auto& h : headers) reply.bytes += h + "\r\n";
    if (close) reply.bytes += "Connection: close\r\n";
    reply.bytes += "\r\n";
    if (request.method != "HEAD") reply.bytes += body;
    reply.close = close;
    return reply;
  }

  explicit RawHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe(wake_) != 0) {
      if (listen_ >= 0) ::close(listen_);
      throw std::runtime_error("RawHttpServer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~RawHttpServer() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    thread_.join();
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits until `fd` is readable; false when the server is stopping.
  bool waitReadable(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
    return !(fds[1].revents & POLLIN);
  }

  void serve() {
    while (waitReadable(listen_)) {
      const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      serveConnection(client);
      ::close(client);
    }
  }

  void serveConnection(int client) {
    std::string received;
    for (;;) {
      size_t end;
      while ((end = received.find("\r\n\r\n")) == std::string::npos) {
        if (!waitReadable(client)) return;
        char chunk[4096];
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        received.append(chunk, static_cast<size_t>(n));
      }
      Request request = parse(received.substr(0, end));
      received.erase(0, end + 4);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const Reply reply = handler_(request);
      if (reply.neverAnswer) {
        // Held until the client gives up and hangs up, or the server stops;
        // then the next connection is served.
        char byte;
        while (waitReadable(client) && ::recv(client, &byte, 1, 0) > 0) {
        }
        return;
      }
      if (!sendAll(client, reply.bytes)) return;
      if (reply.beforeRest) reply.beforeRest();
      if (reply.trickle.count() > 0) {
        if (!trickle(client, reply.rest, reply.trickle)) return;
      } else if (!sendAll(client, reply.rest)) {
        return;
      }
      if (reply.close) return;
    }
  }

  // One byte per `interval`; false when the client hung up or the server
  // is stopping.
  bool trickle(int client, const std::string& bytes, std::chrono::milliseconds interval) const {
    for (char byte : bytes) {
      pollfd wake{wake_[0], POLLIN, 0};
      if (::poll(&wake, 1, static_cast<int>(interval.count())) != 0) return false;
      if (::send(client, &byte, 1, MSG_NOSIGNAL) != 1) return false;
    }
    return true;
  }

  static bool sendAll(int client, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  static Request parse(const std::string& head) {
    Request request;
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t space = first.find(' ');
    request.method = first.substr(0, space);
    const size_t secondSpace = first.find(' ', space + 1);
    request.target = first.substr(space + 1, secondSpace - space - 1);
    if (secondSpace != std::string::npos) request.version = first.substr(secondSpace + 1);
    while (lineEnd != std::string::npos) {
      const size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      size_t valueStart = colon + 1;
      while (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
      request.headers[name] = line.substr(valueStart);
    }
    return request;
  }

  Handler handler_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace gh::test
