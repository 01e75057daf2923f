#include "components/BinaryReader.h"

#include "platform/Utf8.h"

namespace gh {
namespace {

constexpr int kMaxLengthBytes = 5;

}  // namespace

uint8_t BinaryReader::ReadByte() {
  if (position_ >= bytes_.size())
    throw BinaryReadError("the data ends at offset " + std::to_string(position_) + " where a byte was expected");
  return bytes_[position_++];
}

std::string BinaryReader::ReadString() {
  const size_t start = position_;
  const uint32_t length = readLength();
  if (length > bytes_.size() - position_)
    throw BinaryReadError("the string at offset " + std::to_string(start) + " claims " + std::to_string(length) +
                          " bytes, " + std::to_string(bytes_.size() - position_) + " are left");
  const std::string text = sanitizeUtf8(bytes_.data() + position_, length);
  position_ += length;
  return text;
}

uint32_t BinaryReader::readLength() {
  const size_t start = position_;
  uint64_t value = 0;
  for (int i = 0; i < kMaxLengthBytes; ++i) {
    if (position_ >= bytes_.size())
      throw BinaryReadError("the length prefix at offset " + std::to_string(start) + " is cut off");
    const uint8_t b = bytes_[position_++];
    value |= uint64_t{b & 0x7Fu} << (7 * i);
    if ((b & 0x80) == 0) {
      if (value > INT32_MAX)
        throw BinaryReadError("the length prefix at offset " + std::to_string(start) + " is out of range (" +
                              std::to_string(value) + ")");
      return static_cast<uint32_t>(value);
    }
  }
  throw BinaryReadError("the length prefix at offset " + std::to_string(start) + " is longer than 5 bytes");
}

}  // namespace gh
