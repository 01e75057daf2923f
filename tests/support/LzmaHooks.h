// liblzma implementations of the two LZMA hooks of `US::BF` for the tests and
// fuzz targets, so that they do not depend on the boot library; the player and
// `gamehost bundle` wire the hooks to SevenZipHelper.
#pragma once

#include <cstdint>
#include <memory>

#include "decode/BF.h"
#include "platform/Stream.h"

namespace gh {

// A stream with size field: 5 property bytes, 8-byte little-endian size, data.
std::shared_ptr<MemoryStream> lzmaStreamDecompress(std::shared_ptr<MemoryStream> input);
// 5 property bytes and data, decoded to `outSize` bytes (fewer when the data
// ends first).
std::shared_ptr<MemoryStream> lzmaStreamDecompressSize(std::shared_ptr<MemoryStream> input, int64_t outSize);

// Sets BF::StreamDecompress and BF::StreamDecompressSize to the two above.
void installLzmaHooks();

}  // namespace gh
