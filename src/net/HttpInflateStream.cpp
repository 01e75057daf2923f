/*
 * Inflates a compressed body pulled from another stream, one input chunk at a time. Read points
 * zlib at the caller's buffer and calls fill only when the previous chunk is used up, so z_
 * carries unread input from one call to the next. The source may end only right after a finished
 * compressed stream; anywhere else, even before the first byte, it is an error.
 */
#include "net/HttpInflateStream.h"

#include <stdexcept>

#include "net/HttpMessages.h"

namespace gh {
namespace {
constexpr size_t kInputSize = 16 * 1024;
}  // namespace

std::optional<HttpInflateStream::Format> HttpInflateStream::formatFor(const std::string& contentEncoding) {
  if (contentEncoding.starts_with("gzip")) return Format::Gzip;
  if (contentEncoding.starts_with("deflate")) return Format::Zlib;
  return std::nullopt;
}

HttpInflateStream::HttpInflateStream(Stream& source, Format format)
    : ForwardOnlyStream("HttpInflateStream: a decoded body"), source_(source), format_(format), input_(kInputSize) {
  // 15 + 16: a gzip wrapper; 15: a zlib wrapper. Both with the largest window.
  if (inflateInit2(&z_, format == Format::Gzip ? 15 + 16 : 15) != Z_OK)
    throw std::runtime_error("zlib: cannot start the decoder");
}

HttpInflateStream::~HttpInflateStream() { inflateEnd(&z_); }

bool HttpInflateStream::fill() {
  const int32_t n = source_.Read(input_.data(), 0, static_cast<int32_t>(input_.size()));
  if (n <= 0) return false;
  z_.next_in = input_.data();
  z_.avail_in = static_cast<uInt>(n);
  return true;
}

int32_t HttpInflateStream::Read(uint8_t* destination, int32_t offset, int32_t count) {
  if (closed_) throw std::logic_error("HttpInflateStream: the stream is closed");
  if (ended_ || count <= 0) return 0;
  const std::string_view name = format_ == Format::Gzip ? "gzip" : "deflate";
  z_.next_out = destination + offset;
  z_.avail_out = static_cast<uInt>(count);
  // Stops after the first pass that yields output, so short counts are normal. A pass that only
  // consumes header bytes goes round again, because returning 0 would signal the end of the body.
  while (z_.avail_out == static_cast<uInt>(count)) {
    if (z_.avail_in == 0 && !fill()) throw std::runtime_error(http_text::truncatedBody(name));
    const int rc = inflate(&z_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      // Leftover input or a successful refill means more bytes follow this end.
      if (z_.avail_in == 0 && !fill()) {
        ended_ = true;
        break;
      }
      if (format_ == Format::Zlib) throw std::runtime_error(http_text::trailingData(name));
      // A gzip body may hold several members; their data joins up.
      inflateReset(&z_);
      continue;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::runtime_error(http_text::damagedBody(name, z_.msg ? z_.msg : zError(rc)));
  }
  const int32_t produced = count - static_cast<int32_t>(z_.avail_out);
  advance(produced);
  return produced;
}

void HttpInflateStream::Close() { closed_ = true; }


}  // namespace gh
