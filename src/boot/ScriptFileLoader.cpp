/*
 * Finds a Lua script by name, reads it and hands back its decompressed bytes. A request enters
 * through scriptSource, which calls ReadFile on the shared instance; ReadFile lets the name hook
 * rewrite the name, has FindFile turn it into a path, then loads from disk or through the read
 * hook. The search patterns and hooks are state of that instance and are consulted at read time,
 * so a change applies from the next read on.
 */
#include "boot/ScriptFileLoader.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "boot/SevenZipHelper.h"
#include "platform/WholeFile.h"

namespace {

namespace text {
constexpr const char* kBundlesUnsupported =
    "ScriptFileLoader.ReadFile: script bundles (beZip) are not available in this host";
constexpr const char* kCannotRead = "ScriptFileLoader.ReadFile: cannot read '";
constexpr const char* kTooLarge = "ScriptFileLoader.ReadFile: the script is larger than 2 GiB: '";
constexpr const char* kNegativeSize = "ScriptFileLoader.getBuffer: negative size (arithmetic overflow)";
}  // namespace text

using SevenZip::Compression::LZMA::SevenZipHelper;

// The pattern with every "?" replaced by `name`, in one allocation: every
// require builds one for each pattern it tries.
std::string replaceAll(const std::string& pattern, std::string_view name) {
  // Counting the marks first gives the exact length: "/a/?.lua" with "x.y" reserves 8 - 1 + 3 = 10
  // characters, the length of "/a/x.y.lua".
  const size_t marks = static_cast<size_t>(std::count(pattern.begin(), pattern.end(), '?'));
  std::string out;
  out.reserve(pattern.size() - marks + marks * name.size());
  size_t from = 0;
  for (size_t at = pattern.find('?'); at != std::string::npos; at = pattern.find('?', from)) {
    out.append(pattern, from, at - from).append(name);
    // The search goes on in the pattern, not in the output, so a "?" inside `name` is never
    // expanded again.
    from = at + 1;
  }
  return out.append(pattern, from);
}

// The name a pattern's "?" stands for: the script name without ".lua".
std::string_view withoutLuaSuffix(const std::string& fileName) {
  // The result is a view into `fileName`, which must outlive it. "main.lua" gives the first 8 - 4
  // = 4 characters, "main".
  return fileName.ends_with(".lua") ? std::string_view(fileName).substr(0, fileName.size() - 4) : fileName;
}

std::string rootedPath(const std::string& fileName) {
  return fileName.ends_with(".lua") ? fileName : fileName + ".lua";
}

// The callback allocates the array once the size is known, so the file is read straight into the
// result. A FileReadError leaves as std::runtime_error with the path in its text.
gh::ByteArray readScriptFile(const std::string& path) {
  gh::ByteArray bytes;
  try {
    gh::readWholeFile(path, [&](size_t size) {
      bytes = gh::makeByteArray(size);
      return bytes->data();
    });
  } catch (const gh::FileReadError& e) {
    if (e.failure() == gh::FileReadError::Failure::TooLarge) throw std::runtime_error(text::kTooLarge + path + "'");
    throw std::runtime_error(text::kCannotRead + path + "': " + e.reason());
  }
  return bytes;
}

}  // namespace

ScriptFileLoader& ScriptFileLoader::Instance() {
  // Lives until the process ends, like the script host it serves.
  static ScriptFileLoader* instance = new ScriptFileLoader();
  return *instance;
}

// Also replaces the pattern array itself, so an array fetched before the reset no longer affects
// the loader.
void ScriptFileLoader::reset() { *this = ScriptFileLoader(); }

bool ScriptFileLoader::AddSearchPath(const std::string& path, bool front) {
  gh::Strings& paths = *searchPaths;
  // An equal pattern keeps its place: adding it again with `front` set does not move it forward.
  if (std::find(paths.begin(), paths.end(), path) != paths.end()) return false;
  if (front) {
    paths.insert(paths.begin(), path);
  } else {
    paths.push_back(path);
  }
  return true;
}

bool ScriptFileLoader::AddSearchPath(const std::string& path) { return AddSearchPath(path, true); }

bool ScriptFileLoader::RemoveSearchPath(const std::string& path) {
  gh::Strings& paths = *searchPaths;
  auto it = std::find(paths.begin(), paths.end(), path);
  if (it == paths.end()) return false;
  paths.erase(it);
  return true;
}

// ExistsFileProxy, when set, decides alone and the disk is not asked. Otherwise the error_code
// overload turns a file-system error into false instead of an exception.
bool ScriptFileLoader::exists(const std::string& candidate) const {
  if (ExistsFileProxy) return ExistsFileProxy(candidate);
  std::error_code error;
  return std::filesystem::is_regular_file(candidate, error);
}

// Must build paths by the same rules as FindFile. It calls no hook, so it can walk the live list
// without a copy.
std::vector<std::string> ScriptFileLoader::candidates(const std::string& fileName) const {
  if (!fileName.empty() && fileName.front() == '/') return {rootedPath(fileName)};
  const std::string_view name = withoutLuaSuffix(fileName);
  std::vector<std::string> paths;
  paths.reserve(searchPaths->size());
  for (const std::string& pattern : *searchPaths) paths.push_back(replaceAll(pattern, name));
  return paths;
}

std::optional<std::string> ScriptFileLoader::FindFile(const std::string& fileName) const {
  if (fileName.empty()) return std::string();
  // A rooted name is taken without an existence test.
  if (fileName.front() == '/') return rootedPath(fileName);
  const std::string_view name = withoutLuaSuffix(fileName);
  // A hook may change the patterns: walk a copy. Only the candidates up to
  // the first hit are built (this runs for every require).
  const gh::Strings patterns = *searchPaths;
  for (const std::string& pattern : patterns) {
    std::string candidate = replaceAll(pattern, name);
    if (exists(candidate)) return candidate;
  }
  return std::nullopt;
}

gh::ByteArray ScriptFileLoader::ReadFile(const std::string& requested, int32_t& size) {
  const std::optional<std::string> fileName = LuaFileRaw ? LuaFileRaw(requested) : requested;
  if (beZip) throw std::runtime_error(text::kBundlesUnsupported);
  const std::optional<std::string> path = fileName ? FindFile(*fileName) : std::nullopt;

  gh::ByteArray bytes;
  if (!ReadFileProxy) {
    std::error_code error;
    // FindFile can return a path never tested on disk, either a rooted one or one that
    // ExistsFileProxy accepted, so existence is checked here and a miss gives null with size 0.
    if (!path || path->empty() || !std::filesystem::exists(*path, error)) {
      size = 0;
      return nullptr;
    }
    bytes = readScriptFile(*path);
    if (SevenZipHelper::isCompress(bytes)) bytes = SevenZipHelper::Decompress(bytes);
  } else {
    // The hook is called even when `path` is none, so it can still supply a script that no pattern
    // finds.
    const std::shared_ptr<MemoryRegionStream> stream = ReadFileProxy(path, size);
    if (!stream) return nullptr;
    // For a stream of five bytes or more isCompress also rewinds to 0, so the Read below starts at
    // the first byte.
    if (SevenZipHelper::isCompress(stream.get())) {
      bytes = SevenZipHelper::Decompress(*stream);
    } else {
      const int64_t length = stream->Length();
      // Checked before the cast, since Read takes a 32-bit count.
      if (length > std::numeric_limits<int32_t>::max())
        throw std::runtime_error(text::kTooLarge + path.value_or(std::string()) + "'");
      bytes = gh::makeByteArray(static_cast<size_t>(length));
      if (length > 0) stream->Read(bytes->data(), 0, static_cast<int32_t>(length));
    }
  }
  // Needed besides the earlier checks because decompressed data can be far larger than its input.
  if (bytes->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::runtime_error(text::kTooLarge + path.value_or(requested) + "'");
  size = static_cast<int32_t>(bytes->size());
  return bytes;
}

gh::ByteArray ScriptFileLoader::getBuffer(int32_t size) {
  if (size < 0) throw std::overflow_error(text::kNegativeSize);
  return gh::makeByteArray(static_cast<size_t>(size));
}

gh::ScriptSource ScriptFileLoader::scriptSource() {
  return [](const std::string& name) -> std::optional<gh::ScriptChunk> {
    int32_t size = 0;
    gh::ByteArray bytes = Instance().ReadFile(name, size);
    if (!bytes) return std::nullopt;
    // The bytes can be moved out because ReadFile returns a newly made array. Lua takes a chunk
    // name starting with "@" as a file name in its messages.
    return gh::ScriptChunk{std::move(*bytes), "@" + name};
  };
}
