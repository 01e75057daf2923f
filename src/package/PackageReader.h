// The host's side of the package reader library `libreader.so`.
//
// The library is found by name with dlopen on first use; each entry point is
// looked up with dlsym on its own first use and the address kept for the
// life of the process. A missing library or entry point is a
// std::runtime_error of the call that needed it. Safe to call from the main
// thread and the package reader thread at the same time.
#pragma once

#include <cstdint>
#include <string>

namespace gh {

class PackageReader {
 public:
  static constexpr const char* kDefaultLibraryName = "libreader.so";

  static int32_t SetupAssetManager(const std::string& packagePath);
  static int32_t existsAsset(const std::string& name);
  static int32_t getAssetLength(const std::string& name);
  static int32_t loadAsset(const std::string& name, void* destination, int32_t size);

  // Tests point the host at another library (a missing one, one without the
  // entry points). Forgets the cached addresses; call only while no other
  // thread uses the reader.
  static void setLibraryName(std::string name);
  static void reset() { setLibraryName(kDefaultLibraryName); }
};

}  // namespace gh
