#include "platform/engine/AssetBundle.h"

#include <filesystem>
#include <set>
#include <stdexcept>

#include "platform/Log.h"
#include "platform/engine/Engine.h"

namespace gh::engine {
namespace {

struct Loading {
  AssetBundle::Reader reader;
  // Files of the bundles loaded now, by their absolute path.
  std::set<std::string> loadedFiles;
};

Loading& loading() {
  static Loading* shared = new Loading;
  return *shared;
}

std::string fileKey(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : absolute.string();
}

std::string alreadyLoaded(const std::string& path) {
  return "The AssetBundle '" + path + "' can't be loaded because another AssetBundle with the same files is already loaded.";
}

}  // namespace

void AssetBundle::setReader(Reader reader) { loading().reader = std::move(reader); }

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
  Loading& l = loading();
  if (l.loadedFiles.count(fileKey(path))) {
    Log::error(alreadyLoaded(path));
    return nullptr;
  }
  if (!l.reader) {
    Log::error("Unable to open archive file: " + path + " (no asset bundle reader is installed)");
    return nullptr;
  }
  try {
    return std::make_shared<AssetBundle>(path, l.reader(path));
  } catch (const std::exception& e) {
    Log::error("Unable to open archive file: " + path + ": " + e.what());
    return nullptr;
  }
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  Engine* engine = Engine::current();
  if (!engine) throw std::runtime_error("AssetBundle.LoadFromFileAsync: no engine is running");
  engine->post([request, path] {
    request->bundle_ = LoadFromFile(path);
    request->done_ = true;
  });
  return request;
}

AssetBundle::AssetBundle(std::string path, std::unique_ptr<BundleContents> contents)
    : EngineObject(ObjectKind::AssetBundle),
      name(std::filesystem::path(path).filename().string()),
      path_(std::move(path)),
      contents_(std::move(contents)) {
  loading().loadedFiles.insert(fileKey(path_));
}

AssetBundle::~AssetBundle() { Unload(false); }

int64_t AssetBundle::memorySize() const { return contents_ ? contents_->memorySize() : 0; }

const std::vector<AssetEntry>& AssetBundle::assets() const {
  static const std::vector<AssetEntry> none;
  return contents_ ? contents_->entries() : none;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  for (const AssetEntry& entry : assets())
    if (!entry.name.empty()) names.push_back(entry.name);
  return names;
}

LoadedAsset AssetBundle::LoadAsset(const std::string& assetName) {
  for (const AssetEntry& entry : assets()) {
    if (entry.name != assetName) continue;
    LoadedAsset asset = contents_->load(entry);
    if (const auto* texture = std::get_if<std::shared_ptr<Texture2D>>(&asset)) textures_.push_back(*texture);
    return asset;
  }
  return {};
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (!contents_) return;
  if (unloadAllLoadedObjects) {
    for (const auto& weak : textures_)
      if (auto texture = weak.lock()) texture->LoadRawTextureData({});
  }
  textures_.clear();
  contents_.reset();
  loading().loadedFiles.erase(fileKey(path_));
}

}  // namespace gh::engine
