// Decodes a compressed HTTP body while it is read, with zlib.
//
// gzip (RFC 1952, members one after another) or zlib (RFC 1950, what HTTP
// calls "deflate"). Damaged data, a body that ends inside the compressed
// stream and bytes after its end are errors, never a short success.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace gh {

class HttpInflateStream final : public ForwardOnlyStream {
 public:
  enum class Format { Gzip, Zlib };

  // The decoder a body needs by its Content-Encoding: one that begins with
  // "gzip" or "deflate" (case-sensitive); none for any other, whose body is
  // taken as it comes.
  static std::optional<Format> formatFor(const std::string& contentEncoding);

  // Reads compressed bytes from `source`, which must outlive this stream.
  HttpInflateStream(Stream& source, Format format);
  ~HttpInflateStream() override;
  HttpInflateStream(const HttpInflateStream&) = delete;
  HttpInflateStream& operator=(const HttpInflateStream&) = delete;

  // Decoded bytes; 0 at the end. Throws std::runtime_error on bad data.
  int32_t Read(uint8_t* destination, int32_t offset, int32_t count) override;
  void Close() override;

 private:
  // Refills the input; false when the source has ended.
  bool fill();

  Stream& source_;
  Format format_;
  z_stream z_{};
  std::vector<uint8_t> input_;
  bool ended_ = false;   // the last member's end was seen and nothing follows
  bool closed_ = false;
};

}  // namespace gh
