// Small zip archives and scratch directories built by the tests themselves.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace gh::test {

struct ZipEntry {
  std::string name;
  std::string content;
  bool directory = false;  // stored as "name/" without data
};

// Writes the entries, in this order, to a zip file at `path` (deflated; with
// `password`, AES-256 encrypted).
inline void writeZip(const std::string& path, const std::vector<ZipEntry>& entries, const std::string& password = "") {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("cannot create test zip " + path);
  for (const ZipEntry& e : entries) {
    zip_int64_t index;
    if (e.directory) {
      index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip reads the data at zip_close; the entries outlive it.
      zip_source_t* source = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
      index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) throw std::runtime_error("cannot add " + e.name + ": " + zip_strerror(zip));
    if (!password.empty() && !e.directory)
      zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password.c_str());
  }
  if (zip_close(zip) != 0) throw std::runtime_error("cannot write test zip " + path);
}

inline std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string readFileText(const std::filesystem::path& path) {
  const auto bytes = readFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

inline void writeFileText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace gh::test
