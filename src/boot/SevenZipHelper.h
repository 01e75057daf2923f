// The in-memory LZMA codec seen by scripts, the script file loader and the
// bundle reader, and the raw LZMA1 coder (liblzma) it shares with the
// file-level operations of `LZMA`.
//
// Stream layout: 5 header bytes (properties byte, little-endian dictionary
// size), then for the sized form an 8-byte little-endian uncompressed size,
// then LZMA1 data without end marker.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "platform/ByteArray.h"
#include "platform/MemoryRegionStream.h"
#include "platform/Stream.h"

namespace gh::lzma {

inline constexpr size_t kHeaderSize = 5;
inline constexpr size_t kSizeFieldSize = 8;

// Error and log texts of the codec and the file operations.
namespace text {
inline constexpr const char* kTooShort = "input .lzma is too short";
inline constexpr const char* kCantRead = "Can't Read 1";
inline constexpr const char* kAlreadyCompressed = "{0} 文件已经压缩过了";
inline constexpr const char* kNotCompressed = "{0} 不是压缩文件";
}  // namespace text

// Coder settings of one profile; lc/lp/pb and the match finder (bt4) are
// the same in both profiles.
struct Profile {
  uint32_t dictionarySize;
  uint32_t niceLength;  // "fast bytes"
};
inline constexpr Profile kMemoryProfile{1u << 23, 128};
inline constexpr Profile kFileProfile{1u << 22, 32};

// The five header bytes a profile writes (5D 00 00 80 00 / 5D 00 00 40 00).
std::array<uint8_t, kHeaderSize> headerOf(const Profile& profile);
// Whether `bytes` starts with the header of `profile`.
bool startsWithHeader(std::span<const uint8_t> bytes, const Profile& profile);

// Header, size field and coded data of `input` under `profile`.
Bytes encode(std::span<const uint8_t> input, const Profile& profile);

// Decodes `coded` (the data after the header and size field) with the
// settings of `header` into exactly `size` bytes; `size` -1 means "unknown,
// ends with an end marker". Throws std::runtime_error on an invalid header,
// damaged or truncated data, or a size that `coded` cannot produce.
// `consumed`, when given, receives the number of coded bytes read.
Bytes decode(std::span<const uint8_t> header, std::span<const uint8_t> coded, int64_t size,
             size_t* consumed = nullptr);

// Splits a sized stream into header, size field and coded data and decodes
// it, raising "input .lzma is too short" / "Can't Read 1" for a short input.
Bytes decodeSized(std::span<const uint8_t> stream, size_t* consumed = nullptr);

// -- Files (LZMA_codec.cpp; used by `LZMA` and the lzma tool) ---------------

// Writes through a sibling file renamed over `path`, so a failed write never
// leaves a truncated file behind.
void writeFile(const std::string& path, std::span<const uint8_t> bytes);
// Compress or decompress a whole file with `profile`; a file that already is
// (or is not) compressed with it is logged and left alone: false.
bool compressFile(const std::string& inFile, const std::string& outFile, const Profile& profile);
bool decompressFile(const std::string& inFile, const std::string& outFile, const Profile& profile);

}  // namespace gh::lzma

namespace SevenZip::Compression::LZMA {

enum class CoderPropID {
  DictionarySize,
  PosStateBits,
  LitContextBits,
  LitPosBits,
  Algorithm,
  NumFastBytes,
  MatchFinder,
  EndMarker,
};

class SevenZipHelper {
 public:
  using PropertyValue = std::variant<int32_t, bool, std::string>;

  static constexpr int32_t dictionary = 1 << 23;
  static constexpr bool eos = false;
  static const std::array<CoderPropID, 8> propIDs;
  static const std::array<PropertyValue, 8> properties;

  static gh::ByteArray Compress(const gh::ByteArray& inputBytes);
  static gh::ByteArray Decompress(const gh::ByteArray& inputBytes);
  // Reads the whole region from its start; leaves the stream at position 0.
  static gh::ByteArray Decompress(MemoryRegionStream& newInStream);
  // Decodes the whole stream; leaves the input after the consumed data.
  static std::shared_ptr<gh::MemoryStream> StreamDecompress(gh::MemoryStream& newInStream);
  // For a stream without size field: header, then coded data of outSize bytes.
  static std::shared_ptr<gh::MemoryStream> StreamDecompress(gh::MemoryStream& newInStream, int64_t outSize);
  static bool isCompress(const gh::ByteArray& bytes);
  // Sets the position to 0 unless the stream is missing or shorter than 5.
  static bool isCompress(MemoryRegionStream* bytes);
};

}  // namespace SevenZip::Compression::LZMA
