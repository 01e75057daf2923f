// Whole-file helpers of the tests and benchmarks: write a fixture (making
// its folders), read a result back, make bytes that show a misplaced range.
// Independent of the host's own file code, so that they can check it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ByteArray.h"

namespace gh::test {

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("writeFile: cannot write " + path.string());
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("readFile: cannot open " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline Bytes readBytes(const std::filesystem::path& path) {
  const std::string text = readFile(path);
  return Bytes(text.begin(), text.end());
}

// Bytes that differ from position to position, so that a misplaced range
// or a doubled chunk shows in a comparison.
inline std::string patternBytes(size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace gh::test
