// Feeds hostile packages to every reader of package entries: libreader.so
// through PackageReader, the engine's jar:file:// URL request, and
// AndroidZip on the main thread and (for one input in four) on its reader
// thread. Whatever the central directory claims, a read must either fail
// or deliver exactly the length the library reports, and the readers must
// agree on which entries can be read.
//
// The first input byte chooses whether AndroidZip's reader thread is used;
// the rest is the package.
#include <zip.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "package/AndroidZip.h"
#include "package/PackageReader.h"
#include "platform/Log.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "platform/engine/UrlRequest.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using gh::fuzz::check;

namespace {

constexpr size_t kMaxEntries = 8;
constexpr uint64_t kDeflateRatio = 1032;

struct Host {
  Host() : package(dir / "game.apk"), activity(package) {
    gh::Log::setSink(nullptr);
    gh::android::Activity::setCurrent(&activity);
    zip = engine.createObject("Package").AddComponent<AndroidZip>();
  }
  gh::test::TempDir dir;
  std::string package;
  gh::android::Activity activity;
  gh::engine::Engine engine;
  std::shared_ptr<AndroidZip> zip;
};

// The entry names the archive lists, as libzip reads them (a few at most).
std::vector<std::string> entryNames(const std::string& path) {
  std::vector<std::string> names;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return names;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count && names.size() < kMaxEntries; ++i)
    if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)) names.emplace_back(name);
  zip_discard(archive);
  return names;
}

// Steps frames until `done`; false after a few seconds.
template <class F>
bool stepUntil(gh::engine::Engine& engine, F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine.step(0.016);
  }
  return true;
}

// The entry's content through libreader.so, or nullopt when it cannot be read.
std::optional<int32_t> readThroughLibrary(const std::string& name, uint64_t archiveSize) {
  const int32_t length = gh::PackageReader::getAssetLength(name);
  check((length == -1) == (gh::PackageReader::existsAsset(name) == 0));
  if (length < 0) return std::nullopt;
  check(static_cast<uint64_t>(length) <= kDeflateRatio * archiveSize);
  std::vector<uint8_t> content(static_cast<size_t>(length));
  const int32_t read = gh::PackageReader::loadAsset(name, content.data(), length);
  check(read == -1 || read == length);
  if (read == -1) return std::nullopt;
  return length;
}

void readThroughUrl(Host& host, const std::string& name, std::optional<int32_t> expected) {
  const auto request = gh::engine::UrlRequest::Get("jar:file://" + host.package + "!/" + name);
  check(stepUntil(host.engine, [&] { return request->isDone(); }));
  check(request->error().empty() == expected.has_value());
  if (expected) check(request->bytes().size() == static_cast<size_t>(*expected));
}

void readThroughAndroidZip(Host& host, const std::string& name, std::optional<int32_t> expected, bool async) {
  if (!name.starts_with("assets/") || name.starts_with("assets/_32/")) return;
  const std::string relative = name.substr(7);
  check(AndroidZip::hasZipFile(relative));
  try {
    const std::shared_ptr<MemoryRegionStream> stream = AndroidZip::loadZipFile(relative, false);
    check(expected.has_value() && stream != nullptr && stream->Length() == *expected);
  } catch (const std::runtime_error&) {
    check(!expected.has_value());
  }
  if (!async) return;
  std::optional<std::string> error;
  std::shared_ptr<MemoryRegionStream> data;
  host.zip->unzip(relative, false, "", [&](std::string, std::string e, std::shared_ptr<MemoryRegionStream> d) {
    error = std::move(e);
    data = std::move(d);
  });
  check(stepUntil(host.engine, [&] { return error.has_value(); }));
  check(error->empty() == expected.has_value());
  if (expected) check(data != nullptr && data->Length() == *expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  if (size == 0) return 0;
  gh::test::writeFile(host.package, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (gh::PackageReader::SetupAssetManager(host.package) != 0) return 0;
  AndroidZip::init(true);
  for (const std::string& name : entryNames(host.package)) {
    const std::optional<int32_t> content = readThroughLibrary(name, size - 1);
    readThroughUrl(host, name, content);
    readThroughAndroidZip(host, name, content, data[0] % 4 == 0);
  }
  return 0;
}
