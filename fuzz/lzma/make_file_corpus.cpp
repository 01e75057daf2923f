// Writes the seed corpus of fuzz_lzma_file into the directory given: LZMA
// files of the file profile made by CompressFileLZMA (short, long, empty),
// a truncated one, one that claims a huge size, and plain text, each behind
// the mode byte the target reads.
#include <cstdint>
#include <filesystem>
#include <string>

#include "boot/LZMA.h"
#include "platform/Log.h"
#include "support/Files.h"

namespace fs = std::filesystem;

namespace {

std::string compressed(const fs::path& dir, const std::string& text) {
  const fs::path plain = dir / "plain.tmp";
  const fs::path packed = dir / "packed.tmp";
  gh::test::writeFile(plain, text);
  LZMA::CompressFileLZMA(plain.string(), packed.string());
  std::string bytes = gh::test::readFile(packed);
  fs::remove(plain);
  fs::remove(packed);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  gh::Log::setSink(nullptr);
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  std::string script;
  for (int i = 0; i < 40; ++i) script += "print('line " + std::to_string(i) + "')\n";
  const std::string small = compressed(dir, "return 1");
  std::string huge = small;
  for (int i = 5; i < 13; ++i) huge[i] = static_cast<char>(i == 12 ? 0x7f : 0xff);
  const struct {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"small", small},
      {"script", compressed(dir, script)},
      {"empty", compressed(dir, "")},
      {"truncated", small.substr(0, small.size() / 2)},
      {"huge-claim", huge},
      {"plain", "return 'not compressed'"},
  };
  for (const auto& seed : seeds)
    for (char mode = 0; mode < 3; ++mode)
      gh::test::writeFile(dir / (std::string(seed.name) + "-" + std::to_string(mode)), mode + seed.bytes);
  return 0;
}
