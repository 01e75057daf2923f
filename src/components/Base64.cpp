#include "components/Base64.h"

#include <openssl/evp.h>

#include <climits>
#include <string>

namespace gh {
namespace {

bool inAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// OpenSSL's block coder takes an int length.
void checkBlockSize(size_t size, const char* what) {
  if (size > static_cast<size_t>(INT_MAX) / 4 * 3)
    throw std::length_error(std::string("Base64: ") + what + " of " + std::to_string(size) + " bytes is too long");
}

}  // namespace

std::string encodeBase64(const std::vector<uint8_t>& bytes) {
  checkBlockSize(bytes.size(), "input");
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(written));
  return text;
}

// EVP_DecodeBlock trims surrounding whitespace and does not count padding,
// so the text is checked against the strict form here first.
std::vector<uint8_t> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0)
    throw Base64Error("length " + std::to_string(text.size()) + " is not a multiple of 4");
  checkBlockSize(text.size(), "text");
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  for (size_t i = 0; i < text.size() - padding; ++i) {
    const char c = text[i];
    if (inAlphabet(c)) continue;
    const std::string shown = (c >= 0x21 && c <= 0x7E) ? std::string("'") + c + "'" : "byte " + std::to_string(static_cast<unsigned char>(c));
    throw Base64Error(shown + " at offset " + std::to_string(i) + " is not a Base64 character" +
                      (c == '=' ? " here (padding only ends the text)" : ""));
  }
  std::vector<uint8_t> bytes(text.size() / 4 * 3);
  const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (decoded < 0) throw Base64Error("the text does not decode");
  bytes.resize(static_cast<size_t>(decoded) - padding);
  return bytes;
}

}  // namespace gh
