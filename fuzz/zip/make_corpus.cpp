// Writes the seed corpus of fuzz_zip into the directory given: archives made
// by the tests' zip writer (files and folders, names that climb out, rooted
// and backslash names, an AES-encrypted archive, one whose entry claims an
// encryption method libzip does not know), each behind the operation byte
// the target reads (its value modulo 3: SaveZip, unzipFile, unzip; bit 2:
// with the password).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/ZipFixture.h"

namespace fs = std::filesystem;
using gh::test::ZipEntry;
using gh::test::zipBytes;

namespace {

// Marks every entry as encrypted with strong encryption (general purpose
// flag bits 0 and 6), a method libzip cannot read.
std::string withStrongEncryption(std::string zip) {
  const auto mark = [&](const std::string& signature, size_t flagsAt) {
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4))
      zip[at + flagsAt] = static_cast<char>(zip[at + flagsAt] | 0x41);
  };
  mark(std::string("PK\x03\x04", 4), 6);
  mark(std::string("PK\x01\x02", 4), 8);
  return zip;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  const std::vector<ZipEntry> tree = {
      {"src/", "", true}, {"src/Lua/Main.lua", "function Main() end"}, {"cfg", "1.0.2"}, {"src/Lua/a.lua", "return 1"}};
  const struct {
    const char* name;
    uint8_t operation;
    std::string bytes;
  } seeds[] = {
      {"tree", 0, zipBytes(tree)},
      {"tree-file", 1, zipBytes(tree)},
      {"tree-url", 2, zipBytes(tree)},
      {"climbing", 0, zipBytes({{"a/../../outside.txt", "x"}, {"ok.txt", "y"}})},
      {"rooted", 1, zipBytes({{"/abs.txt", "x"}})},
      {"backslash", 2, zipBytes({{"dir\\..\\..\\b.txt", "x"}, {"dir\\c.txt", "y"}})},
      {"aes-memory", 6, zipBytes(tree, "secret")},
      {"aes-file", 4, zipBytes(tree, "secret")},
      {"aes-url", 5, zipBytes(tree, "secret")},
      {"strong-encryption", 1, withStrongEncryption(zipBytes({{"cfg", "1.0.2"}}))},
      {"empty", 0, ""},
  };
  for (const auto& seed : seeds) gh::test::writeFile(dir / seed.name, static_cast<char>(seed.operation) + seed.bytes);
  return 0;
}
