#include "boot/FileUtils.h"

namespace gh::text {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool inRange(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }

}  // namespace

std::string decodeUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Allowed range of the second byte and the sequence length, per lead.
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3, low = 0xA0;
    } else if (lead == 0xED) {
      length = 3, high = 0x9F;
    } else if (inRange(lead, 0xE1, 0xEF)) {
      length = 3;
    } else if (lead == 0xF0) {
      length = 4, low = 0x90;
    } else if (lead == 0xF4) {
      length = 4, high = 0x8F;
    } else if (inRange(lead, 0xF1, 0xF3)) {
      length = 4;
    }
    // Count the valid prefix; on a short or broken sequence the prefix is
    // replaced by one U+FFFD and decoding resumes at the offending byte.
    size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && i + valid < bytes.size()) {
      const uint8_t b = bytes[i + valid];
      if (!inRange(b, valid == 1 ? low : 0x80, valid == 1 ? high : 0xBF)) break;
      ++valid;
    }
    if (length != 0 && valid == length) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
      i += length;
    } else {
      out.append(kReplacement);
      i += valid == 0 ? 1 : valid;
    }
  }
  return out;
}

}  // namespace gh::text
