/*
 * Forwards four asset calls to a shared library that is found at run time. Each wrapper asks
 * `entryPoint` for a typed function pointer, and `lookUp` supplies the address from a cache or,
 * under the mutex, from dlopen and dlsym. `setLibraryName` empties that cache, so the next call
 * loads from the new name.
 */
#include "package/PackageReader.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "package/PackageMessages.h"

namespace gh {
namespace {

// The values index both `kEntryPointNames` and `Library::addresses`, so a new entry goes before
// `kEntryPointCount`, with its name at the same place in the table.
enum EntryPoint { kSetupAssetManager, kExistsAsset, kGetAssetLength, kLoadAsset, kEntryPointCount };

constexpr const char* kEntryPointNames[kEntryPointCount] = {"SetupAssetManager", "existsAsset", "getAssetLength",
                                                            "loadAsset"};

struct Library {
  std::mutex mutex;  // guards name, handle and the lookups
  std::string name = PackageReader::kDefaultLibraryName;
  void* handle = nullptr;
  std::atomic<void*> addresses[kEntryPointCount] = {};
};

// Never destroyed: the reader thread may still call in while the process
// runs its static destructors.
Library& library() {
  static Library* shared = new Library;
  return *shared;
}

// Once an address is cached, the first load returns it without taking the mutex. The second load,
// under the lock, catches a thread that resolved the same entry while this one waited. A failed
// lookup caches no address, so a later call tries again.
void* lookUp(EntryPoint entry) {
  Library& lib = library();
  if (void* address = lib.addresses[entry].load(std::memory_order_acquire)) return address;
  std::lock_guard lock(lib.mutex);
  if (void* address = lib.addresses[entry].load(std::memory_order_acquire)) return address;
  if (!lib.handle) {
    lib.handle = dlopen(lib.name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
      const char* why = dlerror();
      throw std::runtime_error(package_messages::libraryMissing(lib.name, why ? why : ""));
    }
  }
  dlerror();
  void* address = dlsym(lib.handle, kEntryPointNames[entry]);
  if (!address) throw std::runtime_error(package_messages::entryPointMissing(lib.name, kEntryPointNames[entry]));
  lib.addresses[entry].store(address, std::memory_order_release);
  return address;
}

template <class Function>
Function entryPoint(EntryPoint entry) {
  // The cast is unchecked: the signature a wrapper names must match the library's function, or the
  // call is undefined behaviour.
  return reinterpret_cast<Function>(lookUp(entry));
}

}  // namespace

int32_t PackageReader::SetupAssetManager(const std::string& packagePath) {
  return entryPoint<int32_t (*)(const char*)>(kSetupAssetManager)(packagePath.c_str());
}

int32_t PackageReader::existsAsset(const std::string& name) {
  return entryPoint<int32_t (*)(const char*)>(kExistsAsset)(name.c_str());
}

int32_t PackageReader::getAssetLength(const std::string& name) {
  return entryPoint<int32_t (*)(const char*)>(kGetAssetLength)(name.c_str());
}

int32_t PackageReader::loadAsset(const std::string& name, void* destination, int32_t size) {
  return entryPoint<int32_t (*)(const char*, void*, int32_t)>(kLoadAsset)(name.c_str(), destination, size);
}

void PackageReader::setLibraryName(std::string name) {
  Library& lib = library();
  std::lock_guard lock(lib.mutex);
  for (auto& address : lib.addresses) address.store(nullptr, std::memory_order_release);
  // The old library stays loaded: addresses from it may still be on a caller's
  // stack, and dlclose buys nothing in a test process.
  lib.handle = nullptr;
  lib.name = std::move(name);
}

}  // namespace gh
