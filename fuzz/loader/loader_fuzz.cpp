// Drives the script file loader with hostile names, search patterns, hook
// answers and script bytes: FindFile's rules, the name, exists and read
// hooks, and the LZMA detection of regions and files. Failures must come out
// as std::runtime_error; the loader never writes the hook's region, and what
// it finds is what its rules say.
//
// Input: a flags byte, then fields separated by 0xFF: the requested name,
// the name hook's answer, up to three search patterns, and the script bytes
// (the rest, separators included).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "boot/ScriptFileLoader.h"
#include "boot/SevenZipHelper.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using SevenZip::Compression::LZMA::SevenZipHelper;

namespace {

using gh::fuzz::check;

struct Fields {
  uint8_t flags = 0;
  std::string name;
  std::string renamed;
  std::vector<std::string> patterns;
  gh::Bytes script;
};

Fields split(const uint8_t* data, size_t size) {
  Fields f;
  f.flags = data[0];
  size_t at = 1;
  const auto next = [&] {
    std::string field;
    while (at < size && data[at] != 0xFF) field += static_cast<char>(data[at++]);
    if (at < size) ++at;
    return field;
  };
  f.name = next();
  f.renamed = next();
  for (int i = 0; i < 3; ++i) f.patterns.push_back(next());
  f.script.assign(data + at, data + size);
  return f;
}

bool endsWithLua(const std::string& s) { return s.size() >= 4 && s.compare(s.size() - 4, 4, ".lua") == 0; }

// What FindFile must answer when every candidate exists.
std::optional<std::string> expectedPath(const std::string& name, const std::vector<std::string>& patterns) {
  if (name.empty()) return std::string();
  if (name.front() == '/') return endsWithLua(name) ? name : name + ".lua";
  if (patterns.empty()) return std::nullopt;
  const std::string stem = endsWithLua(name) ? name.substr(0, name.size() - 4) : name;
  std::string candidate;
  for (char c : patterns.front()) candidate += c == '?' ? stem : std::string(1, c);
  return candidate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const gh::test::TempDir scratch;
  if (size == 0) return 0;
  const Fields f = split(data, size);
  ScriptFileLoader& loader = ScriptFileLoader::Instance();
  loader.reset();
  for (const std::string& p : f.patterns)
    if (!p.empty()) loader.AddSearchPath(p, (f.flags & 1) != 0);

  // Every candidate exists: FindFile then follows its rules alone.
  loader.ExistsFileProxy = [](const std::string&) { return true; };
  const std::optional<std::string> found = loader.FindFile(f.name);
  check(found == expectedPath(f.name, *loader.searchPaths));

  gh::Bytes region = f.script;
  const gh::Bytes original = region;
  const bool renames = (f.flags & 2) != 0;
  if (renames)
    loader.LuaFileRaw = [&f](const std::string&) -> std::optional<std::string> {
      if (f.renamed == "nil") return std::nullopt;
      return f.renamed;
    };
  const std::optional<std::string> asked = renames ? (f.renamed == "nil" ? std::nullopt : std::optional(f.renamed))
                                                   : std::optional(f.name);
  try {
    int32_t outSize = 0;
    if (f.flags & 4) {
      // From a real file: one pattern into the scratch folder, no hooks.
      loader.ExistsFileProxy = {};
      loader.LuaFileRaw = {};
      loader.searchPaths = gh::makeStringArray({(scratch.path() / "?.lua").string()});
      gh::test::writeFile(scratch.path() / "s.lua", region);
      const gh::ByteArray bytes = loader.ReadFile("s", outSize);
      check(bytes != nullptr && outSize == static_cast<int32_t>(bytes->size()));
      if (!SevenZipHelper::isCompress(gh::makeByteArray(original))) check(*bytes == original);
    } else {
      const int64_t position = f.flags >> 4;
      std::optional<std::optional<std::string>> seen;
      loader.ReadFileProxy = [&](const std::optional<std::string>& path,
                                 int32_t& hookSize) -> std::shared_ptr<MemoryRegionStream> {
        seen = path;
        if (f.flags & 8) return nullptr;
        hookSize = static_cast<int32_t>(region.size());
        auto stream = std::make_shared<MemoryRegionStream>(region.data(), static_cast<int64_t>(region.size()));
        stream->setPosition(std::min<int64_t>(position, static_cast<int64_t>(region.size())));
        return stream;
      };
      const gh::ByteArray bytes = loader.ReadFile(f.name, outSize);
      check(seen.has_value());
      check(*seen == (asked ? expectedPath(*asked, *loader.searchPaths) : std::nullopt));
      if (f.flags & 8) {
        check(bytes == nullptr);
      } else {
        check(bytes != nullptr && outSize == static_cast<int32_t>(bytes->size()));
      }
    }
  } catch (const std::runtime_error&) {
  }
  check(region == original);
  return 0;
}
