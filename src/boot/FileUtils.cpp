/*
 * Converts file bytes to UTF-8 text and carries out file operations on top of std::filesystem,
 * with a stream for writing. Reading picks a decoder from the byte-order mark, while writing
 * creates the parent directories and then passes the bytes on unchanged. Search paths are not kept
 * here but handed to the shared ScriptFileLoader. Most failures are thrown; read answers nullopt
 * instead, and writeAppend logs a failure of the append itself.
 */
#include "boot/FileUtils.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "boot/ScriptFileLoader.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Utf8.h"
#include "platform/WholeFile.h"

namespace fs = std::filesystem;

// -- Text encodings -----------------------------------------------------------

namespace gh::text {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool isSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

std::string decodeUtf16(std::span<const uint8_t> bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](size_t i) -> char32_t {
    return bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    // A pair is tried only when the second unit is complete. A high surrogate without a low one
    // becomes U+FFFD, and the unit after it is then decoded on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t next = unit(i + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        i += 2;
        continue;
      }
    }
    appendUtf8(out, isSurrogate(u) ? kReplacementCharacter : u);
  }
  // An odd last byte is half a unit and becomes one U+FFFD.
  if (i < bytes.size()) out.append(kReplacement);
  return out;
}

std::string decodeUtf32(std::span<const uint8_t> bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  for (; i + 3 < bytes.size(); i += 4) {
    // The top byte is widened to char32_t first: as a promoted int, a value of 0x80 or more would
    // be shifted into the sign bit.
    const char32_t u = bigEndian ? (char32_t(bytes[i]) << 24 | bytes[i + 1] << 16 | bytes[i + 2] << 8 | bytes[i + 3])
                                 : (char32_t(bytes[i + 3]) << 24 | bytes[i + 2] << 16 | bytes[i + 1] << 8 | bytes[i]);
    appendUtf8(out, u > 0x10FFFF || isSurrogate(u) ? kReplacementCharacter : u);
  }
  // One to three bytes left over become a single U+FFFD.
  if (i < bytes.size()) out.append(kReplacement);
  return out;
}

bool startsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

}  // namespace

std::string decodeUtf8(std::span<const uint8_t> bytes) { return sanitizeUtf8(bytes.data(), bytes.size()); }

std::string decodeText(std::span<const uint8_t> bytes) {
  // UTF-32 LE first: its mark begins with the UTF-16 LE one.
  if (startsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return decodeUtf32(bytes.subspan(4), false);
  if (startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return decodeUtf32(bytes.subspan(4), true);
  if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) return decodeUtf8(bytes.subspan(3));
  // Reached only when no two zero bytes follow the mark, as the UTF-32 LE test above has already
  // taken that case.
  if (startsWith(bytes, {0xFF, 0xFE})) return decodeUtf16(bytes.subspan(2), false);
  if (startsWith(bytes, {0xFE, 0xFF})) return decodeUtf16(bytes.subspan(2), true);
  return decodeUtf8(bytes);
}

std::string toAscii(std::string_view utf8) {
  const auto* data = reinterpret_cast<const uint8_t*>(utf8.data());
  std::string out;
  out.reserve(utf8.size());
  // One '?' per character outside ASCII and per invalid subpart.
  for (size_t i = 0; i < utf8.size();) {
    // The loop header has no step: decodeUtf8At moves i past what it decoded.
    const char32_t cp = decodeUtf8At(data, utf8.size(), i);
    out.push_back(cp < 0x80 ? static_cast<char>(cp) : '?');
  }
  return out;
}

}  // namespace gh::text

// -- Files --------------------------------------------------------------------

namespace {

constexpr const char* kAppendFailed = "文件打开失败{0}";

[[noreturn]] void fail(const char* operation, const std::string& path, const std::string& why) {
  throw std::runtime_error(std::string("FileUtils.") + operation + ": " + path + ": " + why);
}

void createParent(const std::string& filePath) {
  // A bare file name has no directory to create; it lands in the working
  // directory.
  const fs::path parent = fs::path(filePath).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
}

void writeBytes(const char* operation, const std::string& path, const void* data, size_t size,
                std::ios::openmode mode) {
  std::ofstream out(path, std::ios::binary | mode);
  if (!out) fail(operation, path, std::strerror(errno));
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // The stream buffers, so a full disk may show only when close flushes; the state is therefore
  // tested after it.
  out.close();
  if (!out) fail(operation, path, "write failed");
}

// "*" any run of characters, "?" exactly one (UTF-8) character.
bool matches(std::string_view name, std::string_view pattern) {
  // Length in bytes of the character at the start of s: its first byte plus the continuation bytes
  // (10xxxxxx) after it. The callers pass a non-empty s.
  auto oneCharacter = [](std::string_view s) {
    size_t n = 1;
    while (n < s.size() && (static_cast<uint8_t>(s[n]) & 0xC0) == 0x80) ++n;
    return n;
  };
  size_t n = 0, p = 0;
  // Only the latest "*" is remembered: starP is its place in the pattern, starN the end of what it
  // has swallowed so far. On a mismatch it takes one more character and matching resumes after it.
  // For "abab" and "*ab", the pattern runs out at n = 2, the star grows to "a" and then "ab", and
  // the second "ab" matches.
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      n += oneCharacter(name.substr(n));
      ++p;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++n;
      ++p;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      starN += oneCharacter(name.substr(starN));
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the name used up, the pattern matches only if nothing but stars was left.
  return p == pattern.size();
}

std::string joined(const std::string& directory, const fs::path& name) { return (fs::path(directory) / name).string(); }

}  // namespace

// The order is whatever the directory iterator yields, not sorted. A link to a directory counts as
// a directory and is left out; a missing path throws.
std::vector<std::string> FileUtils::getFiles(const std::string& path) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(path))
    if (!entry.is_directory()) files.push_back(joined(path, entry.path().filename()));
  return files;
}

// The pattern is tested against the bare file name, while the result keeps the subdirectories:
// under "a", "*.lua" finds "a/b/c.lua". Links to directories are neither listed nor entered.
std::vector<std::string> FileUtils::getFiles(const std::string& path, const std::string& searchPattern) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
    if (entry.is_directory()) continue;
    if (matches(entry.path().filename().string(), searchPattern))
      files.push_back(joined(path, entry.path().lexically_relative(path)));
  }
  return files;
}

void FileUtils::copy(const std::string& srcPath, const std::string& destPath) {
  createParent(destPath);
  // Without overwrite_existing an existing destination would be an error.
  fs::copy_file(srcPath, destPath, fs::copy_options::overwrite_existing);
}

bool FileUtils::exists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool FileUtils::fileExists(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Devices and pipes count as files here, and a path whose status cannot be read counts as
  // absent.
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

void FileUtils::AddSearchPath(const std::string& fullPath) { ScriptFileLoader::Instance().AddSearchPath(fullPath); }

void FileUtils::RemoveSeachPath(const std::string& fullPath) {
  ScriptFileLoader::Instance().RemoveSearchPath(fullPath);
}

void FileUtils::createDir(const std::string& dirPath) { fs::create_directories(dirPath); }

std::optional<std::string> FileUtils::read(const std::string& filename) {
  try {
    if (!fileExists(filename)) return std::nullopt;
    // The bytes are decoded whole, so the result is UTF-8 whatever encoding the file had.
    return gh::text::decodeText(gh::readWholeFile(filename));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void FileUtils::create(const std::string& filePath, const std::string& content) {
  createParent(filePath);
  writeBytes("create", filePath, content.data(), content.size(), std::ios::trunc);
}

void FileUtils::create(const std::string& filePath, const gh::ByteArray& content) {
  createParent(filePath);
  // A null array writes an empty file, the same as an array of length zero.
  writeBytes("create", filePath, content ? content->data() : nullptr, content ? content->size() : 0, std::ios::trunc);
}

void FileUtils::delete_(const std::string& filePath) {
  // A missing path or a directory is left alone without an error; a failing remove throws.
  if (fileExists(filePath)) fs::remove(filePath);
}

void FileUtils::writeAppend(const std::string& filePath, const std::string& content) {
  createParent(filePath);
  // This step and createParent run outside the try, so their failures reach the caller as
  // exceptions; only a failed append is logged.
  if (!fs::exists(filePath)) writeBytes("writeAppend", filePath, nullptr, 0, std::ios::trunc);
  try {
    writeBytes("writeAppend", filePath, content.data(), content.size(), std::ios::app);
  } catch (const std::exception& e) {
    gh::Log::error(gh::format(kAppendFailed, {e.what()}));
  }
}

int32_t FileUtils::getSize(const std::string& filePath) {
  // Sizes from 2 GiB up wrap: 3 GiB (0xC0000000) comes back as -1073741824, and exactly 4 GiB as
  // 0.
  return static_cast<int32_t>(static_cast<uint32_t>(fs::file_size(filePath)));
}

std::string FileUtils::getLastWriteTime(const std::string& filePath) {
  struct stat st {};
  if (::stat(filePath.c_str(), &st) != 0) fail("getLastWriteTime", filePath, std::strerror(errno));
  // Seconds plus a fraction in [0, 1): round to nearest, halves to even.
  int64_t seconds = st.st_mtim.tv_sec;
  const long nanos = st.st_mtim.tv_nsec;
  // An exact half moves up only from an odd second: 10.5 stays 10, 11.5 becomes 12.
  if (nanos > 500000000L || (nanos == 500000000L && (seconds & 1) != 0)) ++seconds;
  return std::to_string(seconds);
}

std::string FileUtils::bytesToString(const gh::ByteArray& bytes) {
  if (!bytes) return "";
  return gh::text::decodeUtf8(*bytes);
}

std::string FileUtils::bytesToString(MemoryRegionStream* bytes) {
  if (!bytes || !bytes->base()) return "";
  bytes->setPosition(0);
  return gh::text::decodeUtf8({bytes->base(), static_cast<size_t>(bytes->Length())});
}

std::string FileUtils::Md5Sum(const std::string& input) {
  const std::string ascii = gh::text::toAscii(input);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The hash runs over the ASCII form, so two inputs of equal length that differ only in non-ASCII
  // characters share a digest.
  if (EVP_Digest(ascii.data(), ascii.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
    throw std::runtime_error("FileUtils.Md5Sum: the MD5 digest failed");
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High four bits first, so the byte 0x3A is written as "3a".
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

void FileUtils::DeleteDirectory(const std::string& target) {
  // A link named as the target goes itself; what it points to stays.
  if (fs::is_symlink(fs::symlink_status(target))) {
    // Must come before the permissions call below, which would follow the link and change the
    // directory it points to.
    fs::remove(target);
    return;
  }
  // On this file system a directory's own permissions decide whether its
  // entries can go, so the directory is made writable first.
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
  // The entries are collected before any is removed, because whether a running directory_iterator
  // notices changes to its directory is unspecified.
  std::vector<fs::path> files, directories;
  for (const fs::directory_entry& entry : fs::directory_iterator(target)) {
    // A link is removed itself, never followed: the tree it points into is
    // not part of target.
    if (entry.is_directory() && !entry.is_symlink())
      directories.push_back(entry.path());
    else
      files.push_back(entry.path());
  }
  for (const fs::path& file : files) {
    // Links are skipped because permissions acts on the file a link points to, which may lie
    // outside target.
    if (!fs::is_symlink(fs::symlink_status(file)))
      fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    fs::remove(file);
  }
  // Each subdirectory empties itself the same way, as fs::remove deletes a directory only when it
  // is empty.
  for (const fs::path& directory : directories) DeleteDirectory(directory.string());
  // Fails when something appeared in target meanwhile.
  fs::remove(target);
}
