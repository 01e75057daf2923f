// UTF-8 decoding as the readers and the file utilities need it: invalid
// sequences become U+FFFD, one replacement per maximal invalid subpart (the
// WHATWG/Unicode rule).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gh {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at data[i] and moves i past it, or past the maximal
// invalid subpart of a broken sequence (then the result is U+FFFD).
char32_t decodeUtf8At(const uint8_t* data, size_t size, size_t& i);
// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp);

// The bytes as valid UTF-8, with each invalid subpart replaced by U+FFFD.
std::string sanitizeUtf8(const uint8_t* data, size_t size);
inline std::string sanitizeUtf8(std::string_view text) {
  return sanitizeUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The bytes decoded to UTF-16 code units (U+FFFD for invalid subparts).
std::u16string utf8ToUtf16(const uint8_t* data, size_t size);
// UTF-16 code units back to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace gh
