// `AndroidHelper`: packaged asset bundles into the engine, a packaged bundle
// to the decode worker, and a read-file hook for the script file loader whose
// choice between the file system and the package a script makes.
//
// Static; holds only the three script-settable fields. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "decode/Misc.h"
#include "package/AndroidZip.h"
#include "platform/Callback.h"
#include "platform/MemoryRegionStream.h"
#include "platform/engine/AssetBundle.h"

class AndroidHelper {
 public:
  // (fileName) -> 1: read proxyLuaFilePath from the file system, 2: read the
  // package entry proxyLuaFilePath, anything else: no such file.
  using READ_FILE_TYPE_PROXY = gh::Callback<int32_t(std::string fileName)>;
  using BundleLoaded = gh::Callback<void(std::string path, std::shared_ptr<gh::engine::AssetBundle> bundle)>;

  static constexpr int32_t kFromFileSystem = 1;
  static constexpr int32_t kFromPackage = 2;

  struct Statics {
    // The reader component; made again when its scene object is gone.
    std::weak_ptr<AndroidZip> android;
    READ_FILE_TYPE_PROXY ReadFileTypeProxy;
    std::string proxyLuaFilePath;
    // The process's pointer width, which picks the "_32" variant of bundles;
    // tests set 4.
    size_t pointerBytes = sizeof(void*);
    void reset();
  };
  static Statics& statics();

  // isNew has no effect.
  static std::shared_ptr<gh::engine::AssetBundle> LoadFromMemoryAssetBundle(const std::string& path, bool isNew);
  static std::shared_ptr<gh::engine::AssetBundleCreateRequest> LoadFromMemoryAsyncAssetBundle(const std::string& path,
                                                                                              bool isNew);
  static void AyncLoadFromMemoryAsyncAssetBundle(const std::string& path, BundleLoaded callback);
  static void MiscRead(const std::shared_ptr<Misc>& misc, const std::string& path, bool isNew, std::string str2,
                       std::optional<std::string> str3, bool flag, int32_t num, Misc::Complete complete);
  static std::shared_ptr<MemoryRegionStream> proxyLuaReadFile(const std::optional<std::string>& assetPath,
                                                               int32_t& size);
  static void init();

  // The reader component, made on a new scene object "AndroidZip" when unset
  // or destroyed.
  static std::shared_ptr<AndroidZip> ensureAndroid();

 private:
  // Copies the packaged bundle into the data directory; the copy's path, or
  // nullopt when the entry is missing or the copy failed (logged).
  static std::optional<std::string> copyToDataDirectory(const std::string& path);
};
