// Reads what BinaryWriter writes from a byte array: single bytes and
// length-prefixed UTF-8 strings (a varint of at most 5 bytes, then the bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace gh {

// The data ends early or a length prefix is bad; what() says where.
class BinaryReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BinaryReader {
 public:
  explicit BinaryReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  uint8_t ReadByte();
  // Invalid UTF-8 reads as U+FFFD per invalid subpart.
  std::string ReadString();

 private:
  uint32_t readLength();
  const std::vector<uint8_t>& bytes_;
  size_t position_ = 0;
};

}  // namespace gh
