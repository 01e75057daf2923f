// Asset bundles as the engine loads them: from a file, at once or as a
// request that completes on a later frame. The engine lists a bundle's
// objects and loads them by name; reading the container itself is the job
// of a reader that the layer owning the bundle readers installs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/ObjectRegistry.h"
#include "platform/engine/Texture2D.h"

namespace gh::engine {

// One object of a bundle as the engine lists it.
struct AssetEntry {
  std::string name;  // empty for objects without a name
  int64_t pathId = 0;
  int32_t classId = 0;
  int64_t size = 0;
};

// An asset the engine keeps as data rather than as an engine object (the
// readers' object dictionaries, say).
class ObjectData {
 public:
  virtual ~ObjectData() = default;
};

using LoadedAsset = std::variant<std::monostate, std::shared_ptr<Texture2D>, std::shared_ptr<ObjectData>>;

// What a reader makes of a bundle file.
class BundleContents {
 public:
  virtual ~BundleContents() = default;
  virtual const std::vector<AssetEntry>& entries() const = 0;
  // Throws when the object cannot be read; monostate for a class the reader
  // does not load.
  virtual LoadedAsset load(const AssetEntry& entry) = 0;
  // Bytes of the opened bundle.
  virtual int64_t memorySize() const = 0;
};

class AssetBundle final : public EngineObject {
 public:
  // Opens the file or throws with the reason.
  using Reader = std::function<std::unique_ptr<BundleContents>(const std::string& path)>;
  static void setReader(Reader reader);

  // The bundle, or null with the reason in the engine's error log (no such
  // file, not a bundle, or the same file loaded already).
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
  static std::shared_ptr<class AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);

  AssetBundle(std::string path, std::unique_ptr<BundleContents> contents);
  ~AssetBundle() override;

  std::string objectName() const override { return name; }
  std::string typeName() const override { return "AssetBundle"; }
  int64_t memorySize() const override;

  std::vector<std::string> GetAllAssetNames() const;
  // Every listed object; empty once unloaded.
  const std::vector<AssetEntry>& assets() const;
  // The first object of that name; monostate when there is none (or the
  // bundle is unloaded). Throws when the object cannot be read.
  LoadedAsset LoadAsset(const std::string& assetName);
  // Releases the bundle's file so that it can be loaded again. With
  // unloadAllLoadedObjects, textures loaded from it lose their pixels.
  void Unload(bool unloadAllLoadedObjects);

  std::string name;

 private:
  std::string path_;
  std::unique_ptr<BundleContents> contents_;
  std::vector<std::weak_ptr<Texture2D>> textures_;
};

class AssetBundleCreateRequest {
 public:
  bool isDone() const { return done_; }
  float progress() const { return done_ ? 1.0f : 0.0f; }
  // Null until done, and when the load failed.
  const std::shared_ptr<AssetBundle>& assetBundle() const { return bundle_; }

 private:
  friend class AssetBundle;
  bool done_ = false;
  std::shared_ptr<AssetBundle> bundle_;
};

}  // namespace gh::engine
