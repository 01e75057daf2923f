// A small blocking HTTP client over libcurl, for the download thread.
//
// `send` waits for the response headers only; the body is then pulled through
// the response's `Read`, so the caller decides the chunk size and memory stays
// bounded by curl's own receive buffer. One request at a time per client; the
// client keeps its connections between requests (a HEAD and the GET after it
// share one). Use a client from one thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace gh {

// A failed request: no connection, a TLS failure, a timeout, an HTTP error
// status, a body cut short. what() names the request and the reason.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "HEAD"
  std::string url;             // http or https only
  std::vector<std::string> headers;  // "Name: value"
  int64_t rangeFrom = -1;            // 0 or more: "Range: bytes=N-"
  bool http10 = false;               // HTTP/1.0 instead of HTTP/1.1
  // From the start of the request until the response headers are in.
  std::chrono::milliseconds responseTimeout{100000};
  // Longest wait for the next body bytes once the response is in.
  std::chrono::milliseconds readTimeout{300000};
  // The body's floor: a body that brings fewer than minBodyBytes in any
  // whole minBodyWindow (counted from the response) fails. 0: no floor.
  int64_t minBodyBytes = 0;
  std::chrono::milliseconds minBodyWindow{0};
  // PEM file of trusted roots for https; empty: the system's trusted roots.
  std::string caBundle;
  // Asked between waits for the network; true abandons the request (and its
  // body) with an HttpError. The download thread's stop request.
  std::function<bool()> cancelled;
};

// "scheme://host:port/path" of `url` without user info or query, for
// messages; the text itself when it does not parse.
std::string describeUrl(const std::string& url);

class HttpClient;

// The response of the last `send`: status, headers and the body as a
// read-only, forward-only stream. Valid until the next `send` or `Close`.
class HttpResponse final : public ForwardOnlyStream {
 public:
  ~HttpResponse() override;
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;

  long status() const { return status_; }
  // Content-Length of the response, or -1 when it has none.
  int64_t contentLength() const { return contentLength_; }
  // Content-Encoding as sent (trimmed), or "".
  const std::string& contentEncoding() const { return contentEncoding_; }
  // First byte of a Content-Range answer, or -1 when there is none.
  int64_t contentRangeStart() const { return contentRangeStart_; }

  // Body bytes: blocks until some arrive; 0 at the end of the body. Throws
  // HttpError when the transfer fails or stalls.
  int32_t Read(uint8_t* destination, int32_t offset, int32_t count) override;
  // Abandons what is left of the body.
  void Close() override;

 private:
  friend class HttpClient;
  struct Transfer;
  explicit HttpResponse(Transfer& transfer)
      : ForwardOnlyStream("HttpResponse: a response body"), transfer_(transfer) {}
  // Fails the transfer when the floor window that ended by `now` brought
  // too little of the body; otherwise starts the next window once it ends.
  void checkFloor(std::chrono::steady_clock::time_point now);

  Transfer& transfer_;
  long status_ = 0;
  int64_t contentLength_ = -1;
  std::string contentEncoding_;
  int64_t contentRangeStart_ = -1;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends `request` and waits for its response headers. Throws HttpError on
  // any failure, an HTTP status of 400 or more included. Redirects are
  // followed: from http to http or https, from https to https only.
  HttpResponse& send(const HttpRequest& request);

 private:
  std::unique_ptr<HttpResponse::Transfer> transfer_;
  std::unique_ptr<HttpResponse> response_;
};

}  // namespace gh
