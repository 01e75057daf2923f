// URL requests: the engine's way to read a file or an entry of the package.
//
// Supports "file://PATH" and "jar:file://PACKAGE!/ENTRY" (an entry of the
// package zip). The read runs off the main thread; the request reports done
// no earlier than the frame after it was sent, like the engine's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/ByteArray.h"
#include "platform/LocalWork.h"

namespace gh::engine {

class UrlRequest {
 public:
  static std::shared_ptr<UrlRequest> Get(std::string url);
  ~UrlRequest();
  UrlRequest(const UrlRequest&) = delete;
  UrlRequest& operator=(const UrlRequest&) = delete;

  const std::string& url() const { return url_; }
  bool isDone() const;
  // Valid once done: the failure text ("" on success) and the body.
  const std::string& error() const { return error_; }
  const Bytes& bytes() const { return body_; }
  std::string text() const { return std::string(body_.begin(), body_.end()); }

 private:
  explicit UrlRequest(std::string url);
  void run();

  std::string url_;
  std::string error_;
  Bytes body_;
  int64_t sentFrame_ = 0;
  std::atomic<bool> finished_{false};
  LocalWork work_;
  std::thread thread_;
};

}  // namespace gh::engine
