/*
 * Wraps the two forms of SevenZipHelper::StreamDecompress as hook types of BF and assigns them to
 * its static hooks. The helper takes the stream by reference, so each hook throws on a null
 * pointer before dereferencing it.
 */
#include "decode/SevenZipHooks.h"

#include <stdexcept>

#include "boot/SevenZipHelper.h"

namespace US {

using SevenZip::Compression::LZMA::SevenZipHelper;

BF::STREAM_DECOMPRESS sevenZipStreamDecompress() {
  return BF::STREAM_DECOMPRESS([](std::shared_ptr<gh::MemoryStream> input) {
    if (!input) throw std::runtime_error("StreamDecompress: no input stream");
    return SevenZipHelper::StreamDecompress(*input);
  });
}

BF::STREAM_DECOMPRESS_SIZE sevenZipStreamDecompressSize() {
  return BF::STREAM_DECOMPRESS_SIZE([](std::shared_ptr<gh::MemoryStream> input, int64_t outSize) {
    if (!input) throw std::runtime_error("StreamDecompress: no input stream");
    return SevenZipHelper::StreamDecompress(*input, outSize);
  });
}

void installSevenZipHooks() {
  BF::StreamDecompress = sevenZipStreamDecompress();
  BF::StreamDecompressSize = sevenZipStreamDecompressSize();
}

}  // namespace US
