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
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/WholeFile.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failFile(const std::string& what, const std::string& path, const std::string& why) {
  throw std::runtime_error("LZMA: " + what + " " + path + ": " + why);
}

// The whole input file, or its first `head` bytes; read failures carry the
// codec's name like its write failures.
gh::Bytes readInput(const std::string& path, size_t head = 0) {
  try {
    return head ? gh::readFileHead(path, head) : gh::readWholeFile(path);
  } catch (const gh::FileReadError& e) {
    throw std::runtime_error(std::string("LZMA: ") + e.what());
  }
}

// A null array becomes an empty span, so callers need no null test of their own. The span borrows
// the array's storage and is valid only while that array lives.
std::span<const uint8_t> bytesOf(const gh::ByteArray& bytes) {
  if (!bytes) return {};
  return {bytes->data(), bytes->size()};
}

}  // namespace

namespace gh::lzma {

// Errors name `path`, the file the caller asked for, not the sibling.
void writeFile(const std::string& path, std::span<const uint8_t> bytes) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) failFile("cannot create", path, std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      failFile("cannot write", path, "write failed");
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

bool compressFile(const std::string& inFile, const std::string& outFile, const Profile& profile) {
  const Bytes input = readInput(inFile);
  if (startsWithHeader(input, profile)) {
    Log::log(gh::format(text::kAlreadyCompressed, {inFile}));
    return false;
  }
  writeFile(outFile, encode(input, profile));
  return true;
}

bool decompressFile(const std::string& inFile, const std::string& outFile, const Profile& profile) {
  const Bytes input = readInput(inFile);
  if (!startsWithHeader(input, profile)) {
    Log::log(gh::format(text::kNotCompressed, {inFile}));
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
  return gh::lzma::startsWithHeader(readInput(inFile, gh::lzma::kHeaderSize), gh::lzma::kFileProfile);
}
