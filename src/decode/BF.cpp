/*
 * Turns the bytes of a container into a list of named member streams. Both constructors end in
 * readBundle, which reads the signature and header, then takes one of three routes: members cut
 * straight from the raw bytes, one LZMA stream decoded through StreamDecompress, or the format-6
 * block layout in ReadFormat6. Each route finishes in memberView, so the members are views that
 * share one buffer and keep it alive. The two hooks are static state and must be set before a
 * container that needs LZMA is opened. Bad sizes and missing hooks are reported by throwing
 * DecodeError.
 */
#include "decode/BF.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "decode/DecodeError.h"
#include "decode/EndianBinaryReader.h"
#include "platform/WholeFile.h"

namespace US {

// Both stay empty until assigned. They are tested before each call, so a container without LZMA
// data opens even if they were not set.
BF::STREAM_DECOMPRESS BF::StreamDecompress;
BF::STREAM_DECOMPRESS_SIZE BF::StreamDecompressSize;

namespace {

constexpr const char* kSignatureWeb = "UnityWeb";
constexpr const char* kSignatureRaw = "UnityRaw";
constexpr const char* kSignatureFS = "UnityFS";
// Eight U+00FA characters: the host's own signature, read like "UnityWeb".
constexpr const char* kSignatureHost = "\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA";

// The low six bits select the compression method, in the header flags and in each block's own
// flags alike.
constexpr int32_t kCompressionMask = 0x3F;
// Tested in the header flags only: the block table then lies at the end of the container and the
// blocks follow the header directly.
constexpr int32_t kBlockTableAtEnd = 0x80;
constexpr int32_t kLzma = 1;

// Dropping bit 0 makes methods 2 and 3 both match: 0x43 & 0x3E is 2. LZMA's method 1 gives 0 and
// does not match.
bool isLz4(int32_t flags) { return (flags & 0x3E) == 2; }

// The most one LZ4 byte can expand to is 255 bytes (a match-length extension
// byte); a few bytes of slack cover the shortest sequences.
constexpr int64_t kLz4MaxRatio = 255;
constexpr int64_t kLz4Slack = 16;

// Checks a declared LZ4 decoded size against what the stored bytes can hold,
// before the caller allocates for it.
void checkLz4Size(int64_t stored, int64_t decoded, const std::string& where) {
  // Tested first because a negative size would pass the upper limit below and become a huge size_t
  // in the caller's allocation.
  if (decoded < 0) throw DecodeError(messages::lz4NegativeSize(where, decoded));
  // Ten stored bytes may declare at most 10 * 255 + 16 = 2566 decoded bytes. The 32-bit limit is
  // there because LZ4_decompress_safe takes int sizes.
  if (decoded > stored * kLz4MaxRatio + kLz4Slack || decoded > std::numeric_limits<int32_t>::max())
    throw DecodeError(messages::lz4SizeTooLarge(where, decoded, stored));
}

// One LZ4 block into out[0, decoded); bytes the data does not produce are zero.
void decodeLz4(const uint8_t* source, int64_t stored, uint8_t* out, int64_t decoded, const std::string& where) {
  checkLz4Size(stored, decoded, where);
  // checkLz4Size limits only the decoded size, so the stored size needs its own test before it is
  // narrowed to int.
  if (stored > std::numeric_limits<int32_t>::max()) throw DecodeError(messages::lz4Malformed(where));
  // Writes at most `decoded` bytes and returns the number written, or a negative value when the
  // input is malformed or does not fit.
  const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(source), reinterpret_cast<char*>(out),
                                           static_cast<int>(stored), static_cast<int>(decoded));
  if (produced < 0) throw DecodeError(messages::lz4Malformed(where));
  // An empty output may have no storage at all (out is null).
  if (produced < decoded) std::memset(out + produced, 0, static_cast<size_t>(decoded - produced));
}

gh::Bytes decodeLz4(const gh::Bytes& stored, int64_t decoded, const std::string& where) {
  // Repeated here because the buffer is allocated before the other overload makes the same check.
  checkLz4Size(static_cast<int64_t>(stored.size()), decoded, where);
  gh::Bytes out(static_cast<size_t>(decoded));
  decodeLz4(stored.data(), static_cast<int64_t>(stored.size()), out.data(), decoded, where);
  return out;
}

std::shared_ptr<gh::MemoryStream> callStreamDecompress(gh::Bytes stored) {
  if (!BF::StreamDecompress) throw DecodeError(messages::hookNotSet("StreamDecompress"));
  auto result = BF::StreamDecompress(std::make_shared<gh::MemoryStream>(std::move(stored)));
  if (!result) throw DecodeError(messages::hookReturnedNothing("StreamDecompress"));
  return result;
}

// The decoded bytes of a hook result as shared bytes, and the result's position.
gh::SharedBytes adoptResult(gh::MemoryStream& result, int64_t& position) {
  // Taken before release() gives the buffer away; readBundle starts the directory reader at this
  // position.
  position = result.Position();
  return gh::SharedBytes::adopt(result.release());
}

// A reader over shared bytes, positioned at `position`.
EndianBinaryReader readerOver(const gh::SharedBytes& bytes, EndianType endian, int64_t position = 0) {
  EndianBinaryReader reader(std::make_shared<gh::ByteViewStream>(bytes), endian);
  reader.setPosition(position);
  return reader;
}

// Bytes [start, start + count) clamped to the data, as ReadBytes would return
// them after a seek to `start`.
std::shared_ptr<gh::Stream> memberView(const gh::SharedBytes& data, int64_t start, int64_t count) {
  if (start < 0) throw DecodeError(messages::negativePosition(start));
  if (count < 0) throw DecodeError(messages::negativeByteCount(count, start));
  // With 100 bytes of data, start 90 and count 20 give a 10-byte view, and start 150 gives an
  // empty one. A range past the end is shortened, while negative values throw.
  const int64_t available = start >= data.size ? 0 : std::min(count, data.size - start);
  return std::make_shared<gh::ByteViewStream>(data, std::min(start, data.size), available);
}

// The decoded data of a block-based container, in one buffer that is not
// zero-filled first (every byte of it is written by a block).
class AssembledData {
 public:
  // Room for `count` more bytes; `expected` is the total the block table
  // declares, used so that an honest container needs one allocation.
  uint8_t* append(int64_t count, int64_t expected) {
    if (size_ + count > capacity_) {
      // Doubles the capacity, from at least 64 KiB, but goes past the declared total only if the
      // bytes really need it. An empty buffer asked for 100 bytes of an expected 1,000,000 gets
      // 65536; asked for 100 of 300 it gets 300.
      const int64_t wanted = std::max(size_ + count, std::min(expected, std::max<int64_t>(capacity_ * 2, 1 << 16)));
      auto bigger = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(wanted));
      if (size_ > 0) std::memcpy(bigger.get(), data_.get(), static_cast<size_t>(size_));
      data_ = std::move(bigger);
      capacity_ = wanted;
    }
    // Computed after a possible move to a bigger buffer. The pointer holds only until the next
    // append or reserve that reallocates, so the caller must fill it before then.
    uint8_t* at = data_.get() + size_;
    size_ += count;
    return at;
  }

  // Raises the capacity without changing the size, so a later append that fits needs no
  // allocation.
  void reserve(int64_t count) {
    if (count > capacity_) {
      auto bigger = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count));
      if (size_ > 0) std::memcpy(bigger.get(), data_.get(), static_cast<size_t>(size_));
      data_ = std::move(bigger);
      capacity_ = count;
    }
  }

  // Hands the buffer over without copying and leaves this object empty. The shared size is the
  // number of bytes appended, not the capacity.
  gh::SharedBytes share() {
    gh::SharedBytes shared;
    std::shared_ptr<uint8_t[]> owner(std::move(data_));
    shared.data = owner.get();
    shared.size = size_;
    shared.owner = std::move(owner);
    size_ = capacity_ = 0;
    return shared;
  }

 private:
  std::unique_ptr<uint8_t[]> data_;
  int64_t size_ = 0;
  int64_t capacity_ = 0;
};

// One entry of the block table, stored as 4 + 4 + 2 = 10 bytes. The flags use the same compression
// bits as the header.
struct Block {
  int32_t decodedSize;
  int32_t storedSize;
  int16_t flags;
};

gh::Bytes readBundleFile(const std::string& fileName) {
  try {
    return gh::readWholeFile(fileName);
  } catch (const gh::FileReadError& e) {
    // Rethrown as DecodeError so that callers handle an unreadable file like a malformed one.
    throw DecodeError(messages::cannotOpen(fileName) + ": " + e.reason());
  }
}

bool hasLz4Extension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const std::string leaf = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  // The length test comes first because size() - 4 would wrap around for a shorter name.
  return leaf.size() >= 4 && leaf.compare(leaf.size() - 4, 4, ".lz4") == 0;
}

}  // namespace

BF::BF(const std::string& fileName) {
  gh::SharedBytes file = gh::SharedBytes::adopt(readBundleFile(fileName));
  if (!hasLz4Extension(fileName)) {
    readBundle(file, true);
    return;
  }
  // The envelope starts with four little-endian integers, of which only the second (decoded size)
  // and third (stored size) are used. The LZ4 block follows at byte 16.
  EndianBinaryReader envelope = readerOver(file, EndianType::LittleEndian);
  envelope.ReadInt32();
  const int32_t decodedSize = envelope.ReadInt32();
  const int32_t storedSize = envelope.ReadInt32();
  envelope.ReadInt32();
  const gh::Bytes stored = envelope.ReadBytes(storedSize);
  file = {};
  readBundle(gh::SharedBytes::adopt(decodeLz4(stored, decodedSize, "the .lz4 envelope")), true);
}

BF::BF(const gh::ByteArray& filebuffer) {
  if (!filebuffer) throw DecodeError("BF: no byte array given");
  gh::SharedBytes bytes;
  // Shares ownership of the caller's array instead of copying it. Passing false below makes the
  // raw route take its own copy before it creates views.
  bytes.owner = filebuffer;
  bytes.data = filebuffer->data();
  bytes.size = static_cast<int64_t>(filebuffer->size());
  readBundle(bytes, false);
}

void BF::readBundle(const gh::SharedBytes& container, bool ownsBytes) {
  EndianBinaryReader reader = readerOver(container, EndianType::BigEndian);
  signature = reader.ReadStringToNull();
  if (signature == kSignatureWeb || signature == kSignatureRaw || signature == kSignatureHost) {
    recognised = true;
    format = reader.ReadInt32();
    versionPlayer = reader.ReadStringToNull();
    versionEngine = reader.ReadStringToNull();
    // Formats below 6 carry one more integer here. Format 6 does not, and continues with the block
    // layout.
    if (format < 6) reader.ReadInt32();
    if (format == 6) {
      ReadFormat6(reader, container, true);
      return;
    }
    reader.ReadInt16();
    const int16_t dataOffset = reader.ReadInt16();
    reader.ReadInt32();
    const int32_t chunkCount = reader.ReadInt32();
    // Each table entry is a pair of integers. Only the first value of the last pair survives the
    // loop, and it is the number of bytes handed to the LZMA hook; an empty table leaves it at 0.
    int32_t lastCompressedSize = 0;
    for (int32_t i = 0; i < chunkCount; ++i) {
      lastCompressedSize = reader.ReadInt32();
      reader.ReadInt32();
    }
    // The offset counts from the start of the container. The raw directory or the compressed
    // stream begins there.
    reader.setPosition(dataOffset);
    if (signature == kSignatureRaw) {
      // Members are views of the container, so it must be our own copy.
      const gh::SharedBytes data =
          ownsBytes ? container : gh::SharedBytes::adopt(gh::Bytes(container.data, container.data + container.size));
      // Raw member offsets count from the data offset, so it is passed as the base.
      getFiles(reader, data, dataOffset);
    } else {
      auto decoded = callStreamDecompress(reader.ReadBytes(lastCompressedSize));
      int64_t position = 0;
      const gh::SharedBytes data = adoptResult(*decoded, position);
      EndianBinaryReader directory = readerOver(data, EndianType::BigEndian, position);
      // Here member offsets count from the start of the decoded buffer, so the base is 0.
      getFiles(directory, data, 0);
    }
  } else if (signature == kSignatureFS) {
    format = reader.ReadInt32();
    versionPlayer = reader.ReadStringToNull();
    versionEngine = reader.ReadStringToNull();
    recognised = format == 6;
    if (format == 6) ReadFormat6(reader, container, false);
  }
}

void BF::getFiles(EndianBinaryReader& reader, const gh::SharedBytes& data, int32_t base) {
  const int32_t count = reader.ReadInt32();
  for (int32_t i = 0; i < count; ++i) {
    MemoryAssetsFile member;
    member.fileName = reader.ReadStringToNull();
    const int32_t offset = reader.ReadInt32();
    const int32_t size = reader.ReadInt32();
    // Added as unsigned because signed overflow is undefined. Base 60 with offset 2147483647 wraps
    // to a negative start, which memberView rejects.
    const auto start = static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(offset));
    member.memStream = memberView(data, start, size);
    MemoryAssetsFileList.push_back(std::move(member));
  }
}

// Works in three steps: load and decode the block table, decode the blocks in order into one
// buffer, then read the member directory that follows the block entries in the table. `padding` is
// true for the signatures other than UnityFS, whose header has one extra byte.
void BF::ReadFormat6(EndianBinaryReader& reader, const gh::SharedBytes& container, bool padding) {
  reader.ReadInt64();
  const int32_t compressedInfoSize = reader.ReadInt32();
  const int32_t decodedInfoSize = reader.ReadInt32();
  const int32_t flags = reader.ReadInt32();
  if (padding) reader.ReadByte();

  gh::Bytes storedInfo;
  if (flags & kBlockTableAtEnd) {
    // With the table at the end, the blocks start right after the header, so the position is
    // restored. In the other branch, reading the table already leaves the reader at the first
    // block.
    const int64_t back = reader.Position();
    reader.setPosition(reader.Length() - compressedInfoSize);
    storedInfo = reader.ReadBytes(compressedInfoSize);
    reader.setPosition(back);
  } else {
    storedInfo = reader.ReadBytes(compressedInfoSize);
  }

  std::shared_ptr<gh::Stream> tableStream;
  if ((flags & kCompressionMask) == kLzma) {
    tableStream = callStreamDecompress(std::move(storedInfo));
  } else if (isLz4(flags)) {
    tableStream = std::make_shared<gh::MemoryStream>(decodeLz4(storedInfo, decodedInfoSize, "the block table"));
  } else {
    tableStream = std::make_shared<gh::MemoryStream>(std::move(storedInfo));
  }
  EndianBinaryReader table(tableStream, EndianType::BigEndian);
  // An absolute seek past the first 16 bytes of the table, so the position at which the hook
  // returned its stream does not matter.
  table.setPosition(16);

  // The whole block list first, so that every size is checked against the
  // bytes really present before the decoded data is allocated.
  constexpr int64_t kBlockEntrySize = 10;
  const int32_t blockCount = table.ReadInt32();
  const int64_t tableLeft = std::max<int64_t>(0, table.Length() - table.Position());
  // With 95 bytes left at most 9 entries fit, so a count of 10 is refused before the vector is
  // allocated. A negative count gives an empty list.
  if (blockCount > 0 && blockCount > tableLeft / kBlockEntrySize)
    throw DecodeError(messages::blockTableTooShort(blockCount, tableLeft));
  std::vector<Block> blocks(static_cast<size_t>(std::max(blockCount, 0)));
  // firstGuess holds only sizes backed by stored bytes and is reserved up front. declaredTotal
  // also includes LZMA blocks, whose sizes are unproven until decoded, and only guides later
  // growth.
  int64_t firstGuess = 0;
  int64_t declaredTotal = 0;
  int64_t position = reader.Position();
  for (size_t i = 0; i < blocks.size(); ++i) {
    Block& block = blocks[i];
    block.decodedSize = table.ReadInt32();
    block.storedSize = table.ReadInt32();
    block.flags = table.ReadInt16();
    if (block.storedSize < 0) throw DecodeError(messages::negativeByteCount(block.storedSize, position));
    // Follows the clamping of the decode loop without moving the reader, so both loops see the
    // same byte count for each block.
    const int64_t available =
        position >= container.size ? 0 : std::min<int64_t>(block.storedSize, container.size - position);
    position += available;
    const std::string where = "block " + std::to_string(i);
    if ((block.flags & kCompressionMask) == kLzma) {
      if (block.decodedSize < 0) throw DecodeError(messages::negativeByteCount(block.decodedSize, position));
      declaredTotal += block.decodedSize;
    } else if (isLz4(block.flags)) {
      // Checked against the bytes present rather than the declared stored size, so a truncated
      // container cannot justify a large allocation.
      checkLz4Size(available, block.decodedSize, where);
      firstGuess += block.decodedSize;
      declaredTotal += block.decodedSize;
    } else {
      // An uncompressed block contributes its stored bytes; its decoded size is not used.
      firstGuess += available;
      declaredTotal += available;
    }
  }

  AssembledData assembled;
  assembled.reserve(firstGuess);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    const int64_t start = reader.Position();
    const int64_t available =
        start >= container.size ? 0 : std::min<int64_t>(block.storedSize, container.size - start);
    const uint8_t* stored = container.data + std::min(start, container.size);
    // Moves to the next block now, since the decoding below works from the pointer and not through
    // the reader.
    reader.setPosition(start + available);
    if ((block.flags & kCompressionMask) == kLzma) {
      if (!StreamDecompressSize) throw DecodeError(messages::hookNotSet("StreamDecompressSize"));
      auto input = std::make_shared<gh::MemoryStream>(gh::Bytes(stored, stored + available));
      auto result = StreamDecompressSize(std::move(input), block.decodedSize);
      if (!result) throw DecodeError(messages::hookReturnedNothing("StreamDecompressSize"));
      const int64_t produced = std::max<int64_t>(0, result->Length() - result->Position());
      // A short result would leave the block's tail undefined; refuse it.
      if (produced < block.decodedSize)
        throw DecodeError(messages::lzmaBlockShort(static_cast<int32_t>(i), produced, block.decodedSize));
      // Room is made only after the hook has produced enough bytes. Bytes beyond the declared size
      // are ignored.
      uint8_t* out = assembled.append(block.decodedSize, declaredTotal);
      result->Read(out, 0, block.decodedSize);
    } else if (isLz4(block.flags)) {
      uint8_t* out = assembled.append(block.decodedSize, declaredTotal);
      decodeLz4(stored, available, out, block.decodedSize, "block " + std::to_string(i));
    } else {
      uint8_t* out = assembled.append(available, declaredTotal);
      if (available > 0) std::memcpy(out, stored, static_cast<size_t>(available));
    }
  }

  const gh::SharedBytes data = assembled.share();
  // The table reader now stands just after the last block entry, where the directory begins.
  // Member offsets count from the start of the assembled data.
  const int32_t nodeCount = table.ReadInt32();
  for (int32_t i = 0; i < nodeCount; ++i) {
    const int64_t offset = table.ReadInt64();
    const int64_t size = table.ReadInt64();
    table.ReadInt32();
    MemoryAssetsFile member;
    member.fileName = table.ReadStringToNull();
    member.memStream = memberView(data, offset, static_cast<int32_t>(static_cast<uint64_t>(size)));
    MemoryAssetsFileList.push_back(std::move(member));
  }
}

}  // namespace US
