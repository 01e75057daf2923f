// Writes the seed corpus of fuzz_package into the directory given: packages
// laid out like the phone's, made by the tests' zip writer (cfg, scripts, a
// nested lua.zip, an empty entry, the _32 variant), one whose cfg fails its
// checksum and one whose central directory claims a far larger cfg, each
// behind the byte that asks for the reader thread (0) or not (1).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/ZipFixture.h"

namespace fs = std::filesystem;
using gh::test::ZipEntry;
using gh::test::zipBytes;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  const std::string scripts = zipBytes({{"src/Lua/Main.lua", "function Main() end"}});
  const std::vector<ZipEntry> package = {{"assets/cfg", "1.0.7"},
                                         {"assets/lua.zip", scripts},
                                         {"assets/src/Lua/Main.lua", "function Main() print('packaged') end"},
                                         {"assets/empty", ""},
                                         {"assets/_32/cfg", "1.0.7-32"}};
  const std::vector<ZipEntry> cfg = {{"assets/cfg", "1.0.7 and some more text to deflate, text text text"}};
  const auto lying = [](gh::test::ZipField field, uint32_t value) {
    return [=](const std::string& path) { gh::test::patchZipEntry(path, "assets/cfg", field, value); };
  };
  const struct {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"package", zipBytes(package)},
      {"bad-crc", zipBytes(cfg, "", lying(gh::test::ZipField::Crc, 0x12345678))},
      {"lying-size", zipBytes(cfg, "", lying(gh::test::ZipField::Size, 0x40000000))},
  };
  for (const auto& seed : seeds)
    for (char thread = 0; thread < 2; ++thread)
      gh::test::writeFile(dir / (std::string(seed.name) + "-" + std::to_string(thread)), thread + seed.bytes);
  return 0;
}
