// Serves each input as a whole HTTP response over 127.0.0.1 to the
// downloader's HTTP client, then reads the body through the decoder the
// downloader would pick: the status line, Content-Length, Content-Range,
// chunked bodies and gzip/deflate decoding all see hostile bytes. Every
// failure must come out as an exception, every read must end.
//
// The first input byte chooses the request (GET, a ranged GET or HEAD); the
// rest is the response. Location values are made relative so that a
// redirect never leaves this server (no name lookups, no other hosts).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "FuzzSupport.h"
#include "net/HttpClient.h"
#include "net/HttpInflateStream.h"

namespace {

using gh::fuzz::check;

// Answers every request on every connection with the current response,
// then closes the connection.
class ResponseServer {
 public:
  ResponseServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      check(false);
    port_ = ntohs(address.sin_port);
    // Lives as long as the process, like the fuzzer's own threads.
    std::thread([this] { serve(); }).detach();
  }

  int port() const { return port_; }

  void setResponse(std::string response) {
    std::lock_guard lock(mutex_);
    response_ = std::move(response);
  }

 private:
  void serve() {
    for (;;) {
      const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (readRequestHead(client)) {
        std::string response;
        {
          std::lock_guard lock(mutex_);
          response = response_;
        }
        for (size_t sent = 0; sent < response.size();) {
          const ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
      }
      ::close(client);
    }
  }

  // Reads up to the blank line after the request headers; false when the
  // client goes away or stays silent for a second.
  static bool readRequestHead(int client) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) return false;
      char chunk[2048];
      const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      head.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  int listen_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string response_;
};

bool startsWithNoCase(const std::string& line, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= line.size() || std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
  return true;
}

// The response with every Location header pointing back at this server.
std::string withLocalRedirects(const std::string& response) {
  std::string out;
  size_t start = 0;
  while (start < response.size()) {
    size_t end = response.find('\n', start);
    end = end == std::string::npos ? response.size() : end + 1;
    const std::string line = response.substr(start, end - start);
    out += startsWithNoCase(line, "location:") ? std::string("Location: /again\r\n") : line;
    start = end;
  }
  return out;
}

// Reads the whole body, up to a bound on what a small input may inflate to.
void drain(gh::Stream& body) {
  constexpr int64_t kMaxBody = 8 * 1024 * 1024;
  uint8_t buffer[1024];
  int64_t total = 0;
  for (;;) {
    const int32_t n = body.Read(buffer, 0, sizeof buffer);
    check(n >= 0 && n <= static_cast<int32_t>(sizeof buffer));
    if (n == 0 || (total += n) > kMaxBody) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ResponseServer server;
  static gh::HttpClient client;
  if (size == 0) return 0;
  server.setResponse(withLocalRedirects(std::string(reinterpret_cast<const char*>(data) + 1, size - 1)));

  gh::HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/file";
  request.method = data[0] % 3 == 2 ? "HEAD" : "GET";
  if (data[0] % 3 == 1) request.rangeFrom = data[0];
  request.responseTimeout = std::chrono::milliseconds(2000);
  request.readTimeout = std::chrono::milliseconds(1000);
  try {
    gh::HttpResponse& response = client.send(request);
    check(response.contentLength() >= -1);
    check(response.contentRangeStart() >= -1);
    if (request.method == "HEAD") return 0;
    if (const auto format = gh::HttpInflateStream::formatFor(response.contentEncoding())) {
      gh::HttpInflateStream decoded(response, *format);
      drain(decoded);
    } else {
      drain(response);
    }
    response.Close();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
