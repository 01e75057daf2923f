/*
 * Reads numbers, byte runs and strings from a shared stream, whose position moves with each read.
 * Running out of data is handled in two ways: readExact throws DecodeError, while ReadBytesInto
 * returns what is left and SkipBytes stops at the end. A caller that needs the full count from
 * ReadBytes must therefore check the size it gets.
 */
#include "decode/EndianBinaryReader.h"

#include <algorithm>
#include <bit>

#include "decode/DecodeError.h"
#include "platform/Utf8.h"

namespace US {

EndianBinaryReader::EndianBinaryReader(std::shared_ptr<gh::Stream> stream, EndianType endian)
    : endian(endian), stream_(std::move(stream)) {}

void EndianBinaryReader::setPosition(int64_t position) {
  if (position < 0) throw DecodeError(messages::negativePosition(position));
  stream_->setPosition(position);
}

void EndianBinaryReader::readExact(uint8_t* destination, int32_t count, const char* what) {
  const int64_t at = Position();
  int32_t done = 0;
  while (done < count) {
    const int32_t n = stream_->Read(destination, done, count - done);
    if (n <= 0) throw DecodeError(messages::endOfData(what, count, at, Length()));
    done += n;
  }
}

// Keeps the bits instead of converting the number: 0x3F800000 becomes 1.0, not 1065353216.
float EndianBinaryReader::ReadSingle() { return std::bit_cast<float>(readOrdered<uint32_t>("ReadSingle")); }

double EndianBinaryReader::ReadDouble() { return std::bit_cast<double>(readOrdered<uint64_t>("ReadDouble")); }

uint8_t EndianBinaryReader::ReadByte() {
  uint8_t b;
  readExact(&b, 1, "ReadByte");
  return b;
}

gh::Bytes EndianBinaryReader::ReadBytes(int32_t n) {
  gh::Bytes bytes;
  ReadBytesInto(n, bytes);
  return bytes;
}

void EndianBinaryReader::ReadBytesInto(int32_t n, gh::Bytes& out) {
  if (n < 0) throw DecodeError(messages::negativeByteCount(n, Position()));
  const int64_t available = std::max<int64_t>(0, Length() - Position());
  // Clamped before allocating, so a huge count on a stream with 100 bytes left takes only 100.
  out.resize(static_cast<size_t>(std::min<int64_t>(n, available)));
  int32_t done = 0;
  while (done < static_cast<int32_t>(out.size())) {
    const int32_t got = stream_->Read(out.data(), done, static_cast<int32_t>(out.size()) - done);
    if (got <= 0) break;
    done += got;
  }
  out.resize(static_cast<size_t>(done));
}

void EndianBinaryReader::SkipBytes(int32_t n) {
  if (n < 0) throw DecodeError(messages::negativeByteCount(n, Position()));
  const int64_t position = Position();
  // A position already past the end is left alone, since clamping would move it backwards.
  if (position < Length()) setPosition(std::min<int64_t>(position + n, Length()));
}

void EndianBinaryReader::AlignStream(int32_t alignment) {
  if (alignment <= 0) return;
  // At position 13 with alignment 4 the remainder is 1, so the reader moves to 16.
  const int64_t remainder = Position() % alignment;
  if (remainder != 0) setPosition(Position() + alignment - remainder);
}

std::string EndianBinaryReader::ReadAlignedString(int32_t length) {
  // With 5 bytes left, a length of 4 is read but 5 gives an empty string, and the position does
  // not move.
  if (length <= 0 || length >= Length() - Position()) return {};
  const gh::Bytes bytes = ReadBytes(length);
  AlignStream(4);
  return gh::sanitizeUtf8(bytes.data(), bytes.size());
}

std::string EndianBinaryReader::ReadStringToNull() {
  // A position beyond the end is a read past the end, as for any other read.
  if (Position() > Length()) throw DecodeError(messages::endOfData("ReadStringToNull", 1, Position(), Length()));
  gh::Bytes bytes;
  while (Position() < Length()) {
    const uint8_t b = ReadByte();
    // The terminator is consumed but not kept.
    if (b == 0) break;
    bytes.push_back(b);
  }
  return gh::sanitizeUtf8(bytes.data(), bytes.size());
}

}  // namespace US
