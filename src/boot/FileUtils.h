// Text encodings shared by the start-up classes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace gh::text {

// UTF-8 decoding of every byte: a leading byte-order mark stays as U+FEFF,
// each maximal invalid subsequence becomes one U+FFFD.
std::string decodeUtf8(std::span<const uint8_t> bytes);

}  // namespace gh::text
