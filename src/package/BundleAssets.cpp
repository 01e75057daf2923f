/*
 * Parses a whole bundle up front, lists the objects of its valid serialized files and decodes one
 * object at a time on request. An entry holds ids and no pointer, so load() looks the object up
 * again through find(). The pointers find() returns lead into the preload tables of files_, which
 * therefore live as long as the object itself.
 */
#include "package/BundleAssets.h"

#include <stdexcept>

#include "decode/Describe.h"
#include "decode/EndianBinaryReader.h"
#include "decode/T2D.h"
#include "decode/TexturePixels.h"
#include "platform/Format.h"

namespace gh {
namespace {

constexpr int32_t kTextureClass = 28;
constexpr int32_t kDictionaryClass = 213;

// The name scripts load an object by: a texture's name, a dictionary's m_Name.
std::string nameOf(const US::APD& object) {
  try {
    if (object.Type2 == kTextureClass) return US::T2D(object, false).n;
    if (object.Type2 == kDictionaryClass) {
      US::ObjectDictionary dictionary;
      US::Describe::collect(object, dictionary);
      if (const US::ObjectValue* name = dictionary.find("m_Name"))
        if (const auto* text = std::get_if<std::string>(name)) return *text;
    }
  } catch (const std::exception&) {
    // An object that does not read lists without a name.
  }
  // Also the result for other classes and for a dictionary whose m_Name is absent or not a string.
  return {};
}

}  // namespace

BundleAssets::BundleAssets(const std::string& path) : bundle_(std::make_unique<US::BF>(path)) {
  if (!bundle_->recognised) throw std::runtime_error("not an asset bundle (signature \"" + gh::printable(bundle_->signature) + "\")");
  for (const US::BF::MemoryAssetsFile& member : bundle_->MemoryAssetsFileList) {
    // Counted before the validity check, so memorySize() includes members that give no entries.
    bytes_ += member.memStream->Length();
    auto reader = std::make_shared<US::EndianBinaryReader>(member.memStream, US::EndianType::BigEndian);
    auto file = std::make_unique<US::AF>(member.fileName, reader);
    if (!file->valid) continue;
    US::applyContainerVersion(*file, bundle_->versionEngine, path);
    for (const auto& [pathId, object] : file->preloadTable)
      entries_.push_back({nameOf(object), pathId, object.Type2, object.Size});
    // Moved last, since the loop above still reads through file.
    files_.push_back(std::move(file));
  }
}

// The class must match as well as the path id: if id 5 is a texture in the first file and a
// dictionary in the second, asking for class 213 passes over the first. Of two full matches the
// earlier file wins; null means none.
const US::APD* BundleAssets::find(int64_t pathId, int32_t classId) const {
  for (const auto& file : files_)
    if (const US::APD* object = file->preloadTable.find(pathId); object && object->Type2 == classId) return object;
  return nullptr;
}

engine::LoadedAsset BundleAssets::load(const engine::AssetEntry& entry) {
  const US::APD* object = find(entry.pathId, entry.classId);
  if (!object) return {};
  if (entry.classId == kTextureClass) {
    const US::T2D texture(*object, true);
    // Null pixel data ends the load here, before *texture.d is dereferenced below.
    if (!texture.d) throw std::runtime_error("texture '" + texture.n + "' keeps its pixels in '" + texture.path + "'");
    auto result = std::make_shared<engine::Texture2D>(texture.a, texture.b, texture.tt, texture.m_MipMap);
    // Converted pixels go into a new RGBA32 texture without the mipmap flag; otherwise the raw
    // bytes keep their own format and flag.
    if (auto rgba = textureToRgba(texture.tt, texture.a, texture.b, *texture.d)) {
      result = std::make_shared<engine::Texture2D>(texture.a, texture.b, engine::Texture2D::kRGBA32, false);
      result->LoadRawTextureData(rgba->pixels);
    } else {
      result->LoadRawTextureData(*texture.d);
    }
    result->name = texture.n;
    return result;
  }
  if (entry.classId == kDictionaryClass) {
    auto dictionary = US::ObjectDictionary::make();
    US::Describe::collect(*object, *dictionary);
    return std::make_shared<DictionaryAsset>(std::move(dictionary));
  }
  return {};
}

void BundleAssets::install() {
  engine::AssetBundle::setReader([](const std::string& path) { return std::make_unique<BundleAssets>(path); });
}

}  // namespace gh
