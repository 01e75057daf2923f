// gzip and zlib bodies for the tests, made with zlib.
#pragma once

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace gh::test {

// Deflates a whole string in one call into a gzip or zlib body, the enum choosing the header and
// trailer.
enum class Wrapper { Gzip, Zlib };

inline std::string compress(const std::string& data, Wrapper wrapper) {
  z_stream z{};
  // 15 means a 32 KiB window with zlib framing; adding 16, hence 31, selects gzip framing.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, wrapper == Wrapper::Gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("compress: deflateInit2 failed");
  // Sized for the worst case, so a single Z_FINISH call can complete the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("compress: deflate did not finish");
  return out;
}

}  // namespace gh::test
