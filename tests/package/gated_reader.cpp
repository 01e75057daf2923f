// A package reader library for tests: every call goes on to libreader.so,
// but loadAsset waits while the test holds the gate. A test holds it to keep
// the package reader thread inside a request, so that what it checks while
// the request is pending cannot be overtaken by the thread finishing.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool held = false;
};

Gate& gate() {
  static Gate* shared = new Gate;
  return *shared;
}

// The real library's entry point; a test build without it cannot go on.
template <class Function>
Function real(const char* name) {
  static void* handle = dlopen("libreader.so", RTLD_NOW | RTLD_LOCAL);
  void* address = handle ? dlsym(handle, name) : nullptr;
  if (!address) {
    std::fprintf(stderr, "gated reader: no %s in libreader.so: %s\n", name, dlerror());
    std::abort();
  }
  return reinterpret_cast<Function>(address);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t SetupAssetManager(const char* packagePath) {
  return real<int32_t (*)(const char*)>("SetupAssetManager")(packagePath);
}

__attribute__((visibility("default"))) int32_t existsAsset(const char* name) {
  return real<int32_t (*)(const char*)>("existsAsset")(name);
}

__attribute__((visibility("default"))) int32_t getAssetLength(const char* name) {
  return real<int32_t (*)(const char*)>("getAssetLength")(name);
}

__attribute__((visibility("default"))) int32_t loadAsset(const char* name, void* destination, int32_t size) {
  {
    Gate& g = gate();
    std::unique_lock lock(g.mutex);
    g.opened.wait(lock, [&g] { return !g.held; });
  }
  return real<int32_t (*)(const char*, void*, int32_t)>("loadAsset")(name, destination, size);
}

__attribute__((visibility("default"))) void gh_gate_hold() {
  std::lock_guard lock(gate().mutex);
  gate().held = true;
}

__attribute__((visibility("default"))) void gh_gate_release() {
  {
    std::lock_guard lock(gate().mutex);
    gate().held = false;
  }
  gate().opened.notify_all();
}

}  // extern "C"
