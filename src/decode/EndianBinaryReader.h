// `US::EndianBinaryReader`: typed reads from a seekable stream in either byte
// order, plus the string forms and 4-byte alignment of the engine's formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteArray.h"
#include "platform/Stream.h"

namespace US {

enum class EndianType : int32_t { BigEndian = 0, LittleEndian = 1 };

class EndianBinaryReader {
 public:
  // The position is left where the stream is.
  EndianBinaryReader(std::shared_ptr<gh::Stream> stream, EndianType endian);

  // Byte order of later multi-byte reads; any value other than BigEndian
  // reads little-endian.
  EndianType endian;

  int64_t Position() const { return stream_->Position(); }
  // Past the end is allowed; the next read there fails.
  void setPosition(int64_t position);
  int64_t Length() const { return stream_->Length(); }
  // Moves the position by `count` bytes without reading them.
  void skip(int64_t count) { setPosition(Position() + count); }

  int16_t ReadInt16() { return static_cast<int16_t>(readOrdered<uint16_t>("ReadInt16")); }
  uint16_t ReadUInt16() { return readOrdered<uint16_t>("ReadUInt16"); }
  int32_t ReadInt32() { return static_cast<int32_t>(readOrdered<uint32_t>("ReadInt32")); }
  uint32_t ReadUInt32() { return readOrdered<uint32_t>("ReadUInt32"); }
  int64_t ReadInt64() { return static_cast<int64_t>(readOrdered<uint64_t>("ReadInt64")); }
  uint64_t ReadUInt64() { return readOrdered<uint64_t>("ReadUInt64"); }
  float ReadSingle();
  double ReadDouble();

  uint8_t ReadByte();
  int8_t ReadSByte() { return static_cast<int8_t>(ReadByte()); }
  bool ReadBoolean() { return ReadByte() != 0; }
  // Up to n bytes; fewer only when the stream ends first. n < 0 is an error.
  gh::Bytes ReadBytes(int32_t n);
  // The same into `out`, resized to the bytes read: an array of that size
  // already is filled in place.
  void ReadBytesInto(int32_t n, gh::Bytes& out);
  // Consumes up to n bytes like ReadBytes without keeping them.
  void SkipBytes(int32_t n);

  void AlignStream(int32_t alignment);
  // A string of `length` bytes followed by alignment to 4; "" without moving
  // when length <= 0 or the bytes would reach the end of the stream.
  std::string ReadAlignedString(int32_t length);
  // Bytes up to a 0 byte (consumed) or the end of the stream.
  std::string ReadStringToNull();

  gh::Stream& stream() { return *stream_; }
  const std::shared_ptr<gh::Stream>& sharedStream() const { return stream_; }

 private:
  void readExact(uint8_t* destination, int32_t count, const char* what);

  template <class T>
  T readOrdered(const char* what) {
    uint8_t bytes[sizeof(T)];
    readExact(bytes, sizeof(T), what);
    T value = 0;
    if (endian == EndianType::BigEndian) {
      for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | bytes[i]);
    } else {
      for (size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | bytes[i]);
    }
    return value;
  }

  std::shared_ptr<gh::Stream> stream_;
};

}  // namespace US
