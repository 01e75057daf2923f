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

std::string withName(const char* pattern, const std::string& name) {
  std::string text(pattern);
  text.replace(text.find("{0}"), 3, name);
  return text;
}

[[noreturn]] void failFile(const std::string& what, const std::string& path, const std::string& why) {
  throw std::runtime_error("LZMA: " + what + " " + path + ": " + why);
}

// Reads at most `limit` bytes of a regular file (all of it when limit is 0);
// the whole file must fit one script-visible array.
gh::Bytes readFile(const std::string& path, size_t limit = 0) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) failFile("cannot read", path, "no such file");
  if (!fs::is_regular_file(status)) failFile("cannot read", path, "not a regular file");
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) failFile("cannot open", path, std::strerror(errno));
  const std::streamoff length = in.tellg();
  if (length < 0) failFile("cannot read", path, "the length is unknown");
  if (limit == 0 && length > INT32_MAX) failFile("cannot read", path, "larger than 2147483647 bytes");
  const size_t wanted = limit == 0 ? static_cast<size_t>(length) : std::min<size_t>(limit, length);
  gh::Bytes bytes(wanted);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(wanted));
  if (static_cast<size_t>(in.gcount()) != wanted) failFile("cannot read", path, "the file ended early");
  return bytes;
}

// Writes through a sibling file and renames it over `path`, so a failed
// write never leaves a truncated output behind.
void writeFile(const std::string& path, const gh::Bytes& bytes) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) failFile("cannot create", partial, std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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

std::span<const uint8_t> bytesOf(const gh::ByteArray& bytes) {
  if (!bytes) return {};
  return {bytes->data(), bytes->size()};
}

}  // namespace

void LZMA::CompressFileLZMA(const std::string& inFile, const std::string& outFile) {
  const gh::Bytes input = readFile(inFile);
  if (gh::lzma::startsWithHeader(input, gh::lzma::kFileProfile)) {
    gh::Log::log(withName(gh::lzma::text::kAlreadyCompressed, inFile));
    return;
  }
  writeFile(outFile, gh::lzma::encode(input, gh::lzma::kFileProfile));
}

void LZMA::DecompressFileLZMA(const std::string& inFile, const std::string& outFile) {
  const gh::Bytes input = readFile(inFile);
  if (!gh::lzma::startsWithHeader(input, gh::lzma::kFileProfile)) {
    gh::Log::log(withName(gh::lzma::text::kNotCompressed, inFile));
    return;
  }
  // Decoded in full before outFile is touched: damaged input leaves it alone.
  writeFile(outFile, gh::lzma::decodeSized(input));
}

gh::ByteArray LZMA::DecompressBytes(const gh::ByteArray& bytes) {
  if (!isCompress(bytes)) return bytes;
  return gh::makeByteArray(gh::lzma::decodeSized(bytesOf(bytes)));
}

std::string LZMA::DecompressString(const gh::ByteArray& bytes) {
  if (!isCompress(bytes)) return gh::text::decodeUtf8(bytesOf(bytes));
  return gh::text::decodeUtf8(gh::lzma::decodeSized(bytesOf(bytes)));
}

bool LZMA::isCompress(const gh::ByteArray& bytes) {
  return gh::lzma::startsWithHeader(bytesOf(bytes), gh::lzma::kFileProfile);
}

bool LZMA::isCompress(const std::string& inFile) {
  // The test looks at the first five bytes only, so only those are read.
  return gh::lzma::startsWithHeader(readFile(inFile, gh::lzma::kHeaderSize), gh::lzma::kFileProfile);
}
