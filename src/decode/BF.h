// `US::BF`: opens an asset-bundle container (web, raw, "úúúúúúúú" or
// UnityFS, optionally inside a ".lz4" envelope) and hands out its member
// files as seekable in-memory streams.
//
// LZMA is decoded through the two static hooks, which the decode worker wires
// to the LZMA codec; LZ4 is decoded here with liblz4.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/ByteViewStream.h"
#include "platform/ByteArray.h"
#include "platform/Callback.h"
#include "platform/Stream.h"

namespace US {

class EndianBinaryReader;

class BF {
 public:
  struct MemoryAssetsFile {
    std::string fileName;
    // Read-only, positioned at 0; shares the decoded container data with the
    // other members.
    std::shared_ptr<gh::Stream> memStream;
  };

  // (stored LZMA stream with size field) -> decoded bytes, positioned at 0.
  using STREAM_DECOMPRESS = gh::Callback<std::shared_ptr<gh::MemoryStream>(std::shared_ptr<gh::MemoryStream> input)>;
  // (5 property bytes + LZMA data, decoded size) -> decoded bytes at 0.
  using STREAM_DECOMPRESS_SIZE =
      gh::Callback<std::shared_ptr<gh::MemoryStream>(std::shared_ptr<gh::MemoryStream> input, int64_t outSize)>;

  // Written on the main thread before a request, read by the decode worker.
  static STREAM_DECOMPRESS StreamDecompress;
  static STREAM_DECOMPRESS_SIZE StreamDecompressSize;

  // Opens the file; a name ending in ".lz4" (case-sensitive) is unwrapped first.
  explicit BF(const std::string& fileName);
  // Parses the bytes; they are only read during the construction.
  explicit BF(const gh::ByteArray& filebuffer);

  // The leading signature as read (the inspector reports it).
  std::string signature;
  int32_t format = 0;
  std::string versionPlayer;
  std::string versionEngine;
  std::vector<MemoryAssetsFile> MemoryAssetsFileList;
  // Whether the signature and format were ones this reader lays out (an
  // unknown one leaves the member list empty without an error).
  bool recognised = false;

 private:
  // `ownsBytes`: the bytes are this reader's own, so members may view them.
  void readBundle(const gh::SharedBytes& container, bool ownsBytes);
  void ReadFormat6(EndianBinaryReader& reader, const gh::SharedBytes& container, bool padding);
  void getFiles(EndianBinaryReader& reader, const gh::SharedBytes& data, int32_t base);
};

}  // namespace US
