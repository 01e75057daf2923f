// Feeds hostile files to the file-level LZMA operations: the header test of
// a file, DecompressFileLZMA, DecompressBytes and DecompressString, and the
// CompressFileLZMA round trip. Failures must come out as
// std::runtime_error; a failed or refused decompression leaves the output
// file as it was and no partial file behind.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "boot/LZMA.h"
#include "platform/Log.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using gh::fuzz::check;

const gh::Bytes kSentinel = {'k', 'e', 'e', 'p'};

}  // namespace

// The refusals' log lines would drown the fuzzer's own output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gh::Log::setSink(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const gh::test::TempDir scratch;
  if (size == 0) return 0;
  const gh::Bytes input(data + 1, data + size);
  const fs::path in = scratch.path() / "in.lzma";
  const fs::path out = scratch.path() / "out";
  gh::test::writeFile(in, input);
  gh::test::writeFile(out, kSentinel);
  const bool compressed = LZMA::isCompress(gh::makeByteArray(input));
  check(LZMA::isCompress(in.string()) == compressed);

  switch (data[0] % 3) {
    case 0: {
      bool decoded = false;
      try {
        LZMA::DecompressFileLZMA(in.string(), out.string());
        decoded = compressed;
      } catch (const std::runtime_error&) {
      }
      check(!fs::exists(out.string() + ".partial"));
      if (!decoded) {
        check(gh::test::readBytes(out) == kSentinel);
        break;
      }
      check(gh::test::readBytes(out) == *LZMA::DecompressBytes(gh::makeByteArray(input)));
      break;
    }
    case 1:
      try {
        const gh::ByteArray bytes = LZMA::DecompressBytes(gh::makeByteArray(input));
        if (!compressed) check(*bytes == input);
        LZMA::DecompressString(gh::makeByteArray(input));
      } catch (const std::runtime_error&) {
        check(compressed);
      }
      break;
    default: {
      const fs::path back = scratch.path() / "back";
      LZMA::CompressFileLZMA(in.string(), out.string());
      if (compressed) {
        check(gh::test::readBytes(out) == kSentinel);
        break;
      }
      LZMA::DecompressFileLZMA(out.string(), back.string());
      check(gh::test::readBytes(back) == input);
    }
  }
  return 0;
}
