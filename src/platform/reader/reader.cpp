#include "platform/reader/reader.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/zip/ZipEntry.h"

// libzip handles must not be shared between threads, so every calling thread
// opens its own handle of the package, and reopens it when SetupAssetManager
// has named another package since.
namespace {

// getAssetLength for an entry that exists but cannot be served whole.
constexpr int32_t kCannotServe = -2;

struct Package {
  std::mutex mutex;
  std::string path;
  uint64_t generation = 0;  // bumped by every SetupAssetManager
  bool opened = false;      // whether `path` opened as a zip archive
};

// Never destroyed: a caller's worker thread may still be inside a call while
// the process runs its static destructors.
Package& package() {
  static Package* shared = new Package;
  return *shared;
}

// libzip converts entry times with mktime when it opens an archive or looks
// an entry up; glibc guards its time-zone state with an internal lock that
// ThreadSanitizer cannot see. Opening and looking up are short, so they take
// turns here; reading and inflating the data stays concurrent.
std::mutex& lookupMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

class ThreadHandle {
 public:
  ~ThreadHandle() { close(); }

  // This thread's handle of the current package, or nullptr.
  zip_t* get() {
    Package& p = package();
    std::string path;
    {
      std::lock_guard lock(p.mutex);
      if (p.generation == generation_) return zip_;
      generation_ = p.generation;
      if (!p.opened) {
        close();
        return nullptr;
      }
      path = p.path;
    }
    close();
    std::error_code ec;
    archiveSize_ = std::filesystem::file_size(path, ec);
    if (ec) return nullptr;
    int error = 0;
    std::lock_guard lock(lookupMutex());
    zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    return zip_;
  }

  // The size of the package file get() last opened.
  uint64_t archiveSize() const { return archiveSize_; }

  // The entry last found through this handle. A read asks for an entry's
  // length and then for its bytes, so its name is looked up once, not per call.
  struct Entry {
    std::string name;
    zip_int64_t index = -1;
    zip_stat_t st{};
  };
  Entry& lastEntry() {
    if (!last_) last_ = std::make_unique<Entry>();
    return *last_;
  }

 private:
  void close() {
    if (zip_) zip_discard(zip_);
    zip_ = nullptr;
    if (last_) last_->index = -1;
  }
  zip_t* zip_ = nullptr;
  uint64_t archiveSize_ = 0;
  uint64_t generation_ = 0;
  std::unique_ptr<Entry> last_;  // on the heap: the TLS block libraries may use is small
};

// Initial-exec: the handle lives in the static TLS block glibc keeps spare for
// libraries loaded later, so reaching it takes no __tls_get_addr call. Through
// that call the leak checker recorded a bogus dynamic TLS range for this
// library now and then and crashed scanning it at exit.
__attribute__((tls_model("initial-exec"))) thread_local ThreadHandle handle;

// The entry's index with its stat (size known), or -1. The index opens the
// entry without looking its name up a second time.
zip_int64_t statEntry(zip_t* zip, const char* name, zip_stat_t& st) {
  zip_stat_init(&st);
  if (!zip || !name) return -1;
  ThreadHandle::Entry& last = handle.lastEntry();
  if (last.index >= 0 && last.name == name) {
    st = last.st;
    return last.index;
  }
  zip_int64_t index = -1;
  {
    std::lock_guard lock(lookupMutex());
    index = zip_name_locate(zip, name, 0);
    if (index < 0 || zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
      return -1;
  }
  last.name = name;
  last.index = index;
  last.st = st;
  return index;
}

zip_file_t* openEntry(zip_t* zip, zip_int64_t index) {
  std::lock_guard lock(lookupMutex());
  return zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
}

// Reads the entry to its end (its first dest.size() bytes into dest), so
// that a damaged entry is never taken for a good one.
bool readWhole(zip_t* zip, zip_int64_t index, uint64_t declaredSize, std::span<uint8_t> dest) {
  zip_file_t* file = openEntry(zip, index);
  if (!file) return false;
  const bool intact = gh::zipentry::readToEnd(file, declaredSize, dest).empty();
  zip_fclose(file);
  return intact;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t SetupAssetManager(const char* packagePath) {
  if (!packagePath) return -1;
  // Check once here that the file is a zip archive, so a bad path is reported
  // by this call rather than silently by every later one.
  zip_t* probe = nullptr;
  {
    int error = 0;
    std::lock_guard lock(lookupMutex());
    probe = zip_open(packagePath, ZIP_RDONLY, &error);
    if (probe) zip_discard(probe);
  }
  Package& p = package();
  std::lock_guard lock(p.mutex);
  p.path = packagePath;
  p.opened = probe != nullptr;
  ++p.generation;
  return probe ? 0 : -1;
}

__attribute__((visibility("default"))) int32_t existsAsset(const char* name) {
  zip_t* zip = handle.get();
  return zip && name && zip_name_locate(zip, name, 0) >= 0 ? 1 : 0;
}

__attribute__((visibility("default"))) int32_t getAssetLength(const char* name) {
  zip_t* zip = handle.get();
  zip_stat_t st;
  const zip_int64_t index = statEntry(zip, name, st);
  if (index < 0) return -1;
  if (st.size > static_cast<zip_uint64_t>(std::numeric_limits<int32_t>::max())) return kCannotServe;
  // Callers allocate what this returns, so a claim is checked before it is
  // passed on: against the compressed data where the method has a ratio
  // limit, otherwise by reading the entry through once.
  if (!gh::zipentry::checkDeclaredSize(st, handle.archiveSize()).empty()) return kCannotServe;
  if (!gh::zipentry::contentLimit(st, handle.archiveSize()) && !readWhole(zip, index, st.size, {})) return kCannotServe;
  return static_cast<int32_t>(st.size);
}

__attribute__((visibility("default"))) int32_t loadAsset(const char* name, void* destination, int32_t size) {
  zip_t* zip = handle.get();
  if (size < 0 || (!destination && size > 0)) return -1;
  zip_stat_t st;
  const zip_int64_t index = statEntry(zip, name, st);
  if (index < 0 || !gh::zipentry::checkDeclaredSize(st, handle.archiveSize()).empty()) return -1;
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size), st.size);
  if (!readWhole(zip, index, st.size, {static_cast<uint8_t*>(destination), static_cast<size_t>(count)})) return -1;
  return static_cast<int32_t>(count);
}

}  // extern "C"
