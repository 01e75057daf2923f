/*
 * Decodes LZMA1 through liblzma and plugs the result into the two hooks of US::BF. Both entry
 * points take the whole buffer of their input, work out an output limit, from the size field or
 * from the caller, and hand the data to one shared raw decoder. The hooks point here only once
 * installLzmaHooks has run.
 */
#include "support/LzmaHooks.h"

#include <lzma.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace gh {
namespace {

constexpr size_t kPropertyBytes = 5;
constexpr size_t kSizeFieldBytes = 8;
constexpr size_t kChunk = 1 << 16;

// Decodes raw LZMA1 data with the given 5 property bytes into at most `limit`
// bytes. The output grows with what is really produced, so a lying size field
// costs nothing.
Bytes decodeRaw(const uint8_t* properties, const uint8_t* data, size_t size, uint64_t limit) {
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, properties, kPropertyBytes) != LZMA_OK)
    throw std::runtime_error("LZMA: invalid property bytes");
  // No match reaches further back than the output is long: a window beyond
  // the limit is never used, and a hostile header could ask for 4 GiB.
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // The inner max keeps the upper bound of clamp from falling below the lower one, which would be
  // undefined behaviour. With an 8 MiB dictionary in the header, a limit of 1 MiB gives a 1 MiB
  // window.
  options->dict_size = static_cast<uint32_t>(std::clamp<uint64_t>(limit, LZMA_DICT_SIZE_MIN, std::max<uint32_t>(options->dict_size, LZMA_DICT_SIZE_MIN)));
  lzma_stream stream = LZMA_STREAM_INIT;
  const lzma_ret init = lzma_raw_decoder(&stream, filters);
  // lzma_properties_decode allocated the options with malloc, as it got no allocator, so they are
  // released here on success and failure alike.
  free(filters[0].options);
  if (init != LZMA_OK) throw std::runtime_error("LZMA: cannot start the decoder");

  Bytes out;
  stream.next_in = data;
  stream.avail_in = size;
  lzma_ret ret = LZMA_OK;
  while (out.size() < limit) {
    const size_t have = out.size();
    // Each step adds 64 KiB more than is already there, capped by the limit: the buffer grows to
    // 65536, 196608, then 458752 bytes.
    const size_t step = static_cast<size_t>(std::min<uint64_t>(kChunk + have, limit - have));
    out.resize(have + step);
    stream.next_out = out.data() + have;
    stream.avail_out = step;
    ret = lzma_code(&stream, stream.avail_in ? LZMA_RUN : LZMA_FINISH);
    // Cuts off the unfilled tail, so that out.size() counts decoded bytes only; the loop condition
    // and the next write position depend on it.
    out.resize(out.size() - stream.avail_out);
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK && ret != LZMA_BUF_ERROR) {
      lzma_end(&stream);
      throw std::runtime_error("LZMA: corrupt data (liblzma error " + std::to_string(ret) + ")");
    }
    // Input that ends early is no error: the caller gets the shorter output.
    if (ret == LZMA_BUF_ERROR || (stream.avail_in == 0 && stream.avail_out != 0)) break;
  }
  lzma_end(&stream);
  return out;
}

const Bytes& wholeInput(MemoryStream& input) {
  if (input.Length() < static_cast<int64_t>(kPropertyBytes)) throw std::runtime_error("input .lzma is too short");
  return input.buffer();
}

}  // namespace

std::shared_ptr<MemoryStream> lzmaStreamDecompress(std::shared_ptr<MemoryStream> input) {
  if (!input) throw std::runtime_error("LZMA: no input stream");
  const Bytes& bytes = wholeInput(*input);
  if (bytes.size() < kPropertyBytes + kSizeFieldBytes) throw std::runtime_error("Can't Read 1");
  uint64_t size = 0;
  // Widening before the shift matters, as shifts reach 56 bits. Bytes 00 01 followed by zeros give
  // 256.
  for (size_t i = 0; i < kSizeFieldBytes; ++i) size |= uint64_t{bytes[kPropertyBytes + i]} << (8 * i);
  const size_t header = kPropertyBytes + kSizeFieldBytes;
  auto out = std::make_shared<MemoryStream>(decodeRaw(bytes.data(), bytes.data() + header, bytes.size() - header, size));
  input->setPosition(input->Length());
  return out;
}

std::shared_ptr<MemoryStream> lzmaStreamDecompressSize(std::shared_ptr<MemoryStream> input, int64_t outSize) {
  if (!input) throw std::runtime_error("LZMA: no input stream");
  const Bytes& bytes = wholeInput(*input);
  // A negative size would turn into a huge limit when cast, so it yields empty output instead.
  const uint64_t limit = outSize < 0 ? 0 : static_cast<uint64_t>(outSize);
  auto out = std::make_shared<MemoryStream>(
      decodeRaw(bytes.data(), bytes.data() + kPropertyBytes, bytes.size() - kPropertyBytes, limit));
  input->setPosition(input->Length());
  return out;
}

void installLzmaHooks() {
  US::BF::StreamDecompress = US::BF::STREAM_DECOMPRESS(&lzmaStreamDecompress);
  US::BF::StreamDecompressSize = US::BF::STREAM_DECOMPRESS_SIZE(&lzmaStreamDecompressSize);
}

}  // namespace gh
