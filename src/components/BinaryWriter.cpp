#include "components/BinaryWriter.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/Utf8.h"

namespace gh {

void BinaryWriter::Write(uint8_t value) { stream_->Write(&value, 0, 1); }

void BinaryWriter::Write(std::string_view text) {
  const std::string utf8 = sanitizeUtf8(text);
  if (utf8.size() > INT32_MAX)
    throw std::length_error("BinaryWriter: a string of " + std::to_string(utf8.size()) + " bytes is too long");
  writeLength(static_cast<uint32_t>(utf8.size()));
  stream_->Write(reinterpret_cast<const uint8_t*>(utf8.data()), 0, static_cast<int32_t>(utf8.size()));
}

void BinaryWriter::writeLength(uint32_t length) {
  uint8_t bytes[5];
  int32_t count = 0;
  while (length >= 0x80) {
    bytes[count++] = static_cast<uint8_t>(length | 0x80);
    length >>= 7;
  }
  bytes[count++] = static_cast<uint8_t>(length);
  stream_->Write(bytes, 0, count);
}

}  // namespace gh
