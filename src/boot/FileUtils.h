// `FileUtils`: the file operations scripts call (and the boot performs), and
// the text encodings shared by the start-up classes.
//
// Text is written as UTF-8 without a byte-order mark and read as UTF-8
// unless a byte-order mark selects UTF-8, UTF-16 or UTF-32. Paths are used
// as given. Failures are std::runtime_error (std::filesystem::filesystem_error
// for file-system calls) naming the operation and the path, except where an
// operation answers "none" (std::nullopt).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteArray.h"
#include "platform/MemoryRegionStream.h"

namespace gh::text {

// UTF-8 decoding of every byte: a leading byte-order mark stays as U+FEFF,
// each maximal invalid subsequence becomes one U+FFFD.
std::string decodeUtf8(std::span<const uint8_t> bytes);
// The text of a file's bytes: a byte-order mark (UTF-8, UTF-16 LE/BE,
// UTF-32 LE/BE) selects the encoding and is dropped; otherwise UTF-8.
// Invalid sequences become U+FFFD.
std::string decodeText(std::span<const uint8_t> bytes);
// One byte per character; characters above U+007F (and invalid sequences)
// become '?'.
std::string toAscii(std::string_view utf8);

}  // namespace gh::text

class FileUtils {
 public:
  // Files directly in `path`, as path + "/" + name.
  static std::vector<std::string> getFiles(const std::string& path);
  // Files in `path` and below whose names match searchPattern ("*", "?").
  static std::vector<std::string> getFiles(const std::string& path, const std::string& searchPattern);
  static void copy(const std::string& srcPath, const std::string& destPath);
  // A directory at path.
  static bool exists(const std::string& path);
  // A file (anything but a directory) at path.
  static bool fileExists(const std::string& path);
  // Front placement in the script file loader's search patterns.
  static void AddSearchPath(const std::string& fullPath);
  static void RemoveSeachPath(const std::string& fullPath);
  static void createDir(const std::string& dirPath);
  // The whole text, or nullopt when the file is missing or anything fails.
  static std::optional<std::string> read(const std::string& filename);
  static void create(const std::string& filePath, const std::string& content);
  static void create(const std::string& filePath, const gh::ByteArray& content);
  // Scripts call it `delete`, a C++ keyword.
  static void delete_(const std::string& filePath);
  // Failures to open or write are logged as "文件打开失败{0}", not thrown.
  static void writeAppend(const std::string& filePath, const std::string& content);
  // The length's low 32 bits, as a signed value.
  static int32_t getSize(const std::string& filePath);
  // Whole seconds since 1970-01-01 UTC, halves rounded to even, in decimal.
  static std::string getLastWriteTime(const std::string& filePath);
  static std::string bytesToString(const gh::ByteArray& bytes);
  // The region's whole length from its start; leaves the stream at 0.
  static std::string bytesToString(MemoryRegionStream* bytes);
  // 32 lower-case hex digits of MD5 over the ASCII form of input.
  static std::string Md5Sum(const std::string& input);
  // Deletes target and everything in it, read-only entries included.
  static void DeleteDirectory(const std::string& target);
};
