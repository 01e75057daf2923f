// Small zip archives and scratch directories built by the tests themselves.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TempDir.h"

namespace gh::test {

struct ZipEntry {
  std::string name;
  std::string content;
  bool directory = false;  // stored as "name/" without data
  int32_t method = ZIP_CM_DEFLATE;
};

// Writes the entries, in this order, to a zip file at `path` (with each
// entry's method; with `password`, AES-256 encrypted).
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
    if (!e.directory && zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), e.method, 0) != 0)
      throw std::runtime_error("cannot set the compression of " + e.name + ": " + zip_strerror(zip));
    if (!password.empty() && !e.directory)
      zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password.c_str());
  }
  if (zip_close(zip) != 0) throw std::runtime_error("cannot write test zip " + path);
}

// What patchZipEntry rewrites: a field that both the entry's local header and
// its central directory record hold.
enum class ZipField { Crc, CompressedSize, Size };

// Rewrites `field` of the entry `name` in the zip file at `path`, in the
// local header and the central directory alike, so that the archive lies
// about the entry consistently.
inline void patchZipEntry(const std::string& path, const std::string& name, ZipField field, uint32_t value) {
  std::string bytes = readFile(path);
  auto get = [&](size_t at, int width) {
    if (at + width > bytes.size()) throw std::runtime_error("patchZipEntry: " + path + " is cut short");
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
  };
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xff);
  };
  const size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) throw std::runtime_error("patchZipEntry: no end record in " + path);
  const int centralAt = field == ZipField::Crc ? 16 : field == ZipField::CompressedSize ? 20 : 24;
  size_t record = get(eocd + 16, 4);
  for (uint32_t i = 0, count = get(eocd + 10, 2); i < count; ++i) {
    const uint32_t nameLength = get(record + 28, 2);
    if (bytes.compare(record + 46, nameLength, name) == 0 && nameLength == name.size()) {
      put(record + centralAt, value);
      put(get(record + 42, 4) + centralAt - 2, value);  // the local header has the same fields 2 bytes earlier
      writeFile(path, bytes);
      return;
    }
    record += 46 + nameLength + get(record + 30, 2) + get(record + 32, 2);
  }
  throw std::runtime_error("patchZipEntry: no entry " + name + " in " + path);
}

// The bytes of an archive writeZip makes, for fixtures held in memory;
// `patch` may rewrite the archive file (patchZipEntry) before it is read.
// Without entries libzip writes no file: the bytes are then empty.
inline std::string zipBytes(const std::vector<ZipEntry>& entries, const std::string& password = "",
                            const std::function<void(const std::string& path)>& patch = {}) {
  const TempDir dir;
  const std::string path = dir / "archive.zip";
  writeZip(path, entries, password);
  if (patch) patch(path);
  return std::filesystem::exists(path) ? readFile(path) : std::string();
}

}  // namespace gh::test
