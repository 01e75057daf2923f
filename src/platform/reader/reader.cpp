#include "platform/reader/reader.h"

#include <zip.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

// libzip handles must not be shared between threads, so every calling thread
// opens its own handle of the package, and reopens it when SetupAssetManager
// has named another package since.
namespace {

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
    int error = 0;
    std::lock_guard lock(lookupMutex());
    zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    return zip_;
  }

 private:
  void close() {
    if (zip_) zip_discard(zip_);
    zip_ = nullptr;
  }
  zip_t* zip_ = nullptr;
  uint64_t generation_ = 0;
};

thread_local ThreadHandle handle;

bool statEntry(zip_t* zip, const char* name, zip_stat_t& st) {
  zip_stat_init(&st);
  if (!zip || !name) return false;
  std::lock_guard lock(lookupMutex());
  return zip_stat(zip, name, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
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
  zip_stat_t st;
  if (!statEntry(handle.get(), name, st)) return -1;
  if (st.size > static_cast<zip_uint64_t>(std::numeric_limits<int32_t>::max())) return -1;
  return static_cast<int32_t>(st.size);
}

__attribute__((visibility("default"))) int32_t loadAsset(const char* name, void* destination, int32_t size) {
  zip_t* zip = handle.get();
  if (!zip || !name || size < 0 || (!destination && size > 0)) return -1;
  zip_file_t* file = nullptr;
  {
    std::lock_guard lock(lookupMutex());
    file = zip_fopen(zip, name, 0);
  }
  if (!file) return -1;
  auto* out = static_cast<uint8_t*>(destination);
  int64_t written = 0;
  while (written < size) {
    const zip_int64_t n = zip_fread(file, out + written, static_cast<zip_uint64_t>(size - written));
    if (n < 0) {
      zip_fclose(file);
      return -1;
    }
    if (n == 0) break;
    written += n;
  }
  zip_fclose(file);
  return static_cast<int32_t>(written);
}

}  // extern "C"
