// Writes the seed corpus of fuzz_loader into the directory given: script
// requests as the boot makes them (its three search patterns, plain and
// rooted names, a renaming hook, a read hook or a real file) over plain,
// LZMA-compressed and damaged script bytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "boot/SevenZipHelper.h"
#include "support/Files.h"

namespace fs = std::filesystem;
using SevenZip::Compression::LZMA::SevenZipHelper;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  const std::string script = "function Main() print('hello from the script') end\n";
  const gh::ByteArray packed = SevenZipHelper::Compress(gh::makeByteArray(gh::Bytes(script.begin(), script.end())));
  const std::string compressed(packed->begin(), packed->end());
  const std::string scripts[] = {script, compressed, compressed.substr(0, 12), std::string("\x5D\x00\x00\x40\x00xyz", 8),
                                 "abc"};
  const struct {
    uint8_t flags;  // 1: front placement, 2: renaming hook, 4: real file, 8: hook finds nothing, high: position
    const char* name;
    const char* renamed;
  } requests[] = {
      {1, "Main.lua", ""}, {0, "Main", ""}, {1, "/abs/x", ""}, {0, "", ""},
      {3, "alias", "Main"}, {2, "alias", "nil"}, {4, "s", ""}, {9, "gone", ""}, {0x31, "Main", ""},
  };
  int n = 0;
  for (const auto& r : requests)
    for (const std::string& s : scripts) {
      std::string bytes(1, static_cast<char>(r.flags));
      bytes += std::string(r.name) + '\xFF' + r.renamed + '\xFF';
      bytes += std::string("/data/?") + '\xFF' + "/data/src/Lua/?.lua" + '\xFF' + "/data/src/ToLua/Lua/?.lua" + '\xFF';
      bytes += s;
      gh::test::writeFile(dir / ("seed-" + std::to_string(n++)), bytes);
    }
  return 0;
}
