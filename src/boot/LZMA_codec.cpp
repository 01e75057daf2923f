// `LZMA`: the file-level operations over the file profile.
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "boot/FileUtils.h"
#include "boot/LZMA.h"
#include "boot/SevenZipHelper.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace {

// The pattern has to contain "{0}": with no match, find returns npos and replace throws
// std::out_of_range. Only the first placeholder is filled.
std::string withName(const char* pattern, const std::string& name) {
  std::string text(pattern);
  text.replace(text.find("{0}"), 3, name);
  return text;
}

[[noreturn]] void failFile(const std::string& what, const std::string& path, const std::string& why) {
  throw std::runtime_error("LZMA: " + what + " " + path + ": " + why);
}

// A null array becomes an empty span, so callers need no null test of their own. The span borrows
// the array's storage and is valid only while that array lives.
std::span<const uint8_t> bytesOf(const gh::ByteArray& bytes) {
  if (!bytes) return {};
  return {bytes->data(), bytes->size()};
}

}  // namespace

namespace gh::lzma {

// A limit of 0 means the whole file, capped at INT32_MAX bytes. Any other limit reads at most that
// many bytes from the start, and a shorter file is no error: limit 5 on a 3-byte file returns 3
// bytes.
Bytes readFile(const std::string& path, size_t limit) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) failFile("cannot read", path, "no such file");
  if (!fs::is_regular_file(status)) failFile("cannot read", path, "not a regular file");
  // Opening at the end lets tellg give the length; the read position goes back to 0 before
  // reading.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) failFile("cannot open", path, std::strerror(errno));
  const std::streamoff length = in.tellg();
  if (length < 0) failFile("cannot read", path, "the length is unknown");
  if (limit == 0 && length > INT32_MAX) failFile("cannot read", path, "larger than 2147483647 bytes");
  const size_t wanted = limit == 0 ? static_cast<size_t>(length) : std::min<size_t>(limit, length);
  Bytes bytes(wanted);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(wanted));
  // A short read means the file shrank or failed after its length was taken, so the partly filled
  // buffer is not returned.
  if (static_cast<size_t>(in.gcount()) != wanted) failFile("cannot read", path, "the file ended early");
  return bytes;
}

// The bytes go to a sibling file that is then renamed over path, so a failed write leaves the
// previous content of path in place. The sibling shares the directory, which keeps the rename
// within one file system.
void writeFile(const std::string& path, std::span<const uint8_t> bytes) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) failFile("cannot create", partial, std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last buffered bytes, so the stream is tested after it; a full disk may
    // show up only here.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      failFile("cannot write", partial, "write failed");
    }
  }
  std::error_code ec;
  fs::rename(partial, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    failFile("cannot replace", path, ec.message());
  }
}

// Returns false, with a log line and outFile untouched, when the input already starts with the
// profile's header. This keeps a second run from compressing twice.
bool compressFile(const std::string& inFile, const std::string& outFile, const Profile& profile) {
  const Bytes input = readFile(inFile);
  if (startsWithHeader(input, profile)) {
    Log::log(withName(text::kAlreadyCompressed, inFile));
    return false;
  }
  writeFile(outFile, encode(input, profile));
  return true;
}

bool decompressFile(const std::string& inFile, const std::string& outFile, const Profile& profile) {
  const Bytes input = readFile(inFile);
  if (!startsWithHeader(input, profile)) {
    Log::log(withName(text::kNotCompressed, inFile));
    return false;
  }
  // Decoded in full before outFile is touched: damaged input leaves it alone.
  writeFile(outFile, decodeSized(input));
  return true;
}

}  // namespace gh::lzma

// The skipped case is not passed on: a caller sees only the log line, while real failures arrive
// as exceptions.
void LZMA::CompressFileLZMA(const std::string& inFile, const std::string& outFile) {
  gh::lzma::compressFile(inFile, outFile, gh::lzma::kFileProfile);
}

void LZMA::DecompressFileLZMA(const std::string& inFile, const std::string& outFile) {
  gh::lzma::decompressFile(inFile, outFile, gh::lzma::kFileProfile);
}

// Input without the file header is passed through unchanged, so callers can hand over plain or
// compressed bytes alike.
gh::ByteArray LZMA::DecompressBytes(const gh::ByteArray& bytes) {
  if (!isCompress(bytes)) return bytes;
  return gh::makeByteArray(gh::lzma::decodeSized(bytesOf(bytes)));
}

// Both branches decode with decodeUtf8, so a leading byte-order mark stays in the text as U+FEFF.
std::string LZMA::DecompressString(const gh::ByteArray& bytes) {
  if (!isCompress(bytes)) return gh::text::decodeUtf8(bytesOf(bytes));
  return gh::text::decodeUtf8(gh::lzma::decodeSized(bytesOf(bytes)));
}

bool LZMA::isCompress(const gh::ByteArray& bytes) {
  return gh::lzma::startsWithHeader(bytesOf(bytes), gh::lzma::kFileProfile);
}

bool LZMA::isCompress(const std::string& inFile) {
  // The test looks at the first five bytes only, so only those are read.
  return gh::lzma::startsWithHeader(gh::lzma::readFile(inFile, gh::lzma::kHeaderSize), gh::lzma::kFileProfile);
}
