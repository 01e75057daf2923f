// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), the text
// form of the chat bridge's custom messages.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

// Text that is not standard Base64; what() says what is wrong and where.
class Base64Error : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

std::string encodeBase64(const std::vector<uint8_t>& bytes);
// Throws Base64Error for a length that is not a multiple of 4, a character
// outside the alphabet (whitespace included) or padding before the end.
std::vector<uint8_t> decodeBase64(std::string_view text);

}  // namespace gh
