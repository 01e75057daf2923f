// Writes bytes and length-prefixed UTF-8 strings into a growable in-memory
// stream: a string is its UTF-8 byte count as an unsigned base-128 varint
// (7 bits a byte, least significant group first, high bit on every byte but
// the last), then those bytes. Scripts see it as `System.IO.BinaryWriter`.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Stream.h"

namespace gh {

class BinaryWriter {
 public:
  explicit BinaryWriter(std::shared_ptr<MemoryStream> stream) : stream_(std::move(stream)) {}

  void Write(uint8_t value);
  // Invalid UTF-8 is written with each invalid subpart as U+FFFD, so the
  // output is always UTF-8.
  void Write(std::string_view text);

  const std::shared_ptr<MemoryStream>& BaseStream() const { return stream_; }

 private:
  void writeLength(uint32_t length);
  std::shared_ptr<MemoryStream> stream_;
};

}  // namespace gh
