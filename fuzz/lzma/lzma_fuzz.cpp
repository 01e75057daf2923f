// Feeds hostile bytes to every LZMA decoding entry point: the sized stream
// (byte array, region stream, growable stream, LZMA.DecompressBytes) and the
// unsized one with a declared size taken from the input. Errors must come
// out as std::runtime_error; a declared size larger than the data can yield
// is refused before allocation (the decoder bounds the output at 8192 bytes
// per coded byte), so a 2^40-byte claim costs nothing. Valid inputs also
// round-trip through Compress.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "boot/LZMA.h"
#include "boot/SevenZipHelper.h"

using SevenZip::Compression::LZMA::SevenZipHelper;

namespace {

template <typename F>
void expectCleanFailure(F body) {
  try {
    body();
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 5;
  const gh::Bytes input(data + 1, data + size);
  switch (mode) {
    case 0:
      expectCleanFailure([&] { SevenZipHelper::Decompress(gh::makeByteArray(input)); });
      break;
    case 1:
      expectCleanFailure([&] {
        gh::Bytes copy = input;
        MemoryRegionStream region(copy.data(), static_cast<int64_t>(copy.size()));
        SevenZipHelper::Decompress(region);
        if (region.Position() != 0) std::abort();
      });
      break;
    case 2:
      expectCleanFailure([&] {
        gh::MemoryStream stream(input);
        auto out = SevenZipHelper::StreamDecompress(stream);
        if (out->Position() != 0) std::abort();
      });
      break;
    case 3: {
      // Declared size from the first 8 bytes, then header and coded data.
      if (input.size() < 8) return 0;
      int64_t outSize = 0;
      std::memcpy(&outSize, input.data(), 8);
      expectCleanFailure([&] {
        gh::MemoryStream stream(gh::Bytes(input.begin() + 8, input.end()));
        auto out = SevenZipHelper::StreamDecompress(stream, outSize);
        if (outSize >= 0 && out->Length() != outSize) std::abort();
      });
      break;
    }
    default: {
      const gh::ByteArray packed = SevenZipHelper::Compress(gh::makeByteArray(input));
      if (*SevenZipHelper::Decompress(packed) != input) std::abort();
      expectCleanFailure([&] { LZMA::DecompressBytes(gh::makeByteArray(input)); });
    }
  }
  return 0;
}
