// The engine's view of a bundle file, read with the US readers: every
// object of every serialized file with its name, path id, class id and size;
// textures load as Texture2D (RGBA32 when the format converts), class-213
// objects as object dictionaries.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "decode/AF.h"
#include "decode/BF.h"
#include "decode/ObjectDictionary.h"
#include "platform/engine/AssetBundle.h"

namespace gh {

// A class-213 object as the engine keeps it.
class DictionaryAsset final : public engine::ObjectData {
 public:
  explicit DictionaryAsset(US::DictionaryRef d) : dictionary(std::move(d)) {}
  US::DictionaryRef dictionary;
};

class BundleAssets final : public engine::BundleContents {
 public:
  // Throws when the file cannot be read as a bundle.
  explicit BundleAssets(const std::string& path);

  const std::vector<engine::AssetEntry>& entries() const override { return entries_; }
  engine::LoadedAsset load(const engine::AssetEntry& entry) override;
  int64_t memorySize() const override { return bytes_; }

  // Makes AssetBundle.LoadFromFile read bundles through this class.
  static void install();

 private:
  const US::APD* find(int64_t pathId, int32_t classId) const;

  std::unique_ptr<US::BF> bundle_;
  std::vector<std::unique_ptr<US::AF>> files_;
  std::vector<engine::AssetEntry> entries_;
  int64_t bytes_ = 0;
};

}  // namespace gh
