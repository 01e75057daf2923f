/*
 * Converts between bytes, UTF-8 and UTF-16 for data that may be malformed. Both byte readers go
 * through decodeUtf8At, which does the validation and moves the index, and both UTF-8 writers go
 * through appendUtf8, which trusts its code point. Broken input becomes a replacement character
 * instead of an error, so the conversions run to the end of their input.
 */
#include "platform/Utf8.h"

namespace gh {

// Needs i < size on entry, because the lead byte is read unchecked. At least that byte is
// consumed, so callers' loops advance even on bad input.
char32_t decodeUtf8At(const uint8_t* data, size_t size, size_t& i) {
  const uint8_t lead = data[i++];
  if (lead < 0x80) return lead;
  int extra;
  char32_t cp;
  // These bounds hold for the first continuation byte; the loop then widens them to 80..BF. They
  // reject overlong forms after E0 and F0, surrogates after ED, and values above U+10FFFF after
  // F4.
  uint8_t lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return kReplacementCharacter;
  }
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so decoding restarts on it: E2 41 gives U+FFFD and then
    // 'A'.
    if (i >= size || data[i] < lower || data[i] > upper) return kReplacementCharacter;
    // E2 82 AC starts with cp 2, becomes 0x82, then 0x20AC.
    cp = (cp << 6) | (data[i++] & 0x3F);
    lower = 0x80;
    upper = 0xBF;
  }
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string sanitizeUtf8(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve(size);
  size_t i = 0;
  while (i < size) {
    // Runs of ASCII are copied as they are.
    size_t start = i;
    while (i < size && data[i] < 0x80) ++i;
    out.append(reinterpret_cast<const char*>(data + start), i - start);
    if (i < size) appendUtf8(out, decodeUtf8At(data, size, i));
  }
  return out;
}

std::u16string utf8ToUtf16(const uint8_t* data, size_t size) {
  std::u16string out;
  out.reserve(size);
  size_t i = 0;
  while (i < size) {
    const char32_t cp = decodeUtf8At(data, size, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which gives the pair D83D DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacementCharacter;
    }
    appendUtf8(out, cp);
  }
  return out;
}

}  // namespace gh
