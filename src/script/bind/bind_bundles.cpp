// Bundle loading as scripts see it: `AndroidHelper`, and the engine's
// `AssetBundle` with its load request. A loaded asset reaches scripts as a
// Texture2D or, for a class-213 object, as a table of its dictionary.
//
// Binding installs the engine's bundle reader: scripts are the only ones
// who load engine bundles.
#include "package/AndroidHelper.h"
#include "package/BundleAssets.h"
#include "platform/engine/AssetBundle.h"
#include "platform/lua/Delegates.h"
#include "script/bind/DictionaryValue.h"
#include "script/bind/bind_parts.h"

namespace gh::lua {

template <>
struct Value<engine::LoadedAsset> {
  static void push(lua_State* L, const engine::LoadedAsset& asset) {
    if (const auto* texture = std::get_if<std::shared_ptr<engine::Texture2D>>(&asset)) {
      pushObject(L, *texture);
    } else if (const auto* data = std::get_if<std::shared_ptr<engine::ObjectData>>(&asset)) {
      const auto* dictionary = dynamic_cast<const DictionaryAsset*>(data->get());
      Value<US::DictionaryRef>::push(L, dictionary ? dictionary->dictionary : nullptr);
    } else {
      lua_pushnil(L);
    }
  }
  static std::string expected() { return "asset"; }
};

// A bundle's object list: { {name=, pathId=, classId=, size=}, ... }.
template <>
struct Value<std::vector<engine::AssetEntry>> {
  static void push(lua_State* L, const std::vector<engine::AssetEntry>& entries) {
    lua_createtable(L, static_cast<int>(entries.size()), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
      const engine::AssetEntry& e = entries[i];
      lua_createtable(L, 0, 4);
      lua_pushlstring(L, e.name.data(), e.name.size());
      lua_setfield(L, -2, "name");
      pushInt64(L, e.pathId);
      lua_setfield(L, -2, "pathId");
      lua_pushnumber(L, e.classId);
      lua_setfield(L, -2, "classId");
      lua_pushnumber(L, static_cast<lua_Number>(e.size));
      lua_setfield(L, -2, "size");
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
  static std::string expected() { return "table of assets"; }
};

}  // namespace gh::lua

namespace gh::script {

using engine::AssetBundle;
using engine::AssetBundleCreateRequest;

void registerBundleCallbackTypes(lua_State* L) {
  gh::lua::registerCallbackType<void(std::string, std::shared_ptr<AssetBundle>)>(L,
                                                                                  "System.Action_string_AssetBundle");
}

void bindBundles(lua_State* L) {
  BundleAssets::install();

  // The bundle and its request name each other: both tables exist before
  // either's members are recorded.
  gh::lua::ClassBuilder<AssetBundle> bundle(L, "AssetBundle");
  gh::lua::ClassBuilder<AssetBundleCreateRequest>(L, "AssetBundleCreateRequest")
      .property("isDone", [](AssetBundleCreateRequest& r) { return r.isDone(); })
      .property("progress", [](AssetBundleCreateRequest& r) { return r.progress(); })
      .property("assetBundle", [](AssetBundleCreateRequest& r) { return r.assetBundle(); });

  bundle.staticFunction("LoadFromFile", [](std::string path) { return AssetBundle::LoadFromFile(path); })
      .staticFunction("LoadFromFileAsync", [](std::string path) { return AssetBundle::LoadFromFileAsync(path); })
      .method("GetAllAssetNames", [](AssetBundle& b) { return b.GetAllAssetNames(); })
      .method("LoadAsset", [](AssetBundle& b, std::string name) { return b.LoadAsset(name); })
      .method("Unload", [](AssetBundle& b, bool unloadAllLoadedObjects) { b.Unload(unloadAllLoadedObjects); })
      .property("assets", [](AssetBundle& b) { return b.assets(); })
      .field("name", &AssetBundle::name);

  gh::lua::ClassBuilder<AndroidHelper>(L, "AndroidHelper")
      .staticFunction("New", [] { return std::make_shared<AndroidHelper>(); })
      .staticFunction("LoadFromMemoryAssetBundle",
                      [](std::string path, bool isNew) { return AndroidHelper::LoadFromMemoryAssetBundle(path, isNew); })
      .staticFunction("LoadFromMemoryAsyncAssetBundle",
                      [](std::string path, bool isNew) {
                        return AndroidHelper::LoadFromMemoryAsyncAssetBundle(path, isNew);
                      })
      .staticFunction("AyncLoadFromMemoryAsyncAssetBundle",
                      [](std::string path, AndroidHelper::BundleLoaded callback) {
                        AndroidHelper::AyncLoadFromMemoryAsyncAssetBundle(path, std::move(callback));
                      })
      .staticFunction("MiscRead",
                      [](std::shared_ptr<Misc> misc, std::string path, bool isNew, std::string str2,
                         std::optional<std::string> str3, bool flag, int32_t num, Misc::Complete complete) {
                        AndroidHelper::MiscRead(misc, path, isNew, std::move(str2), std::move(str3), flag, num,
                                                std::move(complete));
                      })
      // The size is an out value: it comes back as the second result.
      .staticFunction(
          "proxyLuaReadFile",
          [](std::optional<std::string> path) {
            int32_t size = 0;
            auto stream = AndroidHelper::proxyLuaReadFile(path, size);
            return std::make_tuple(stream, size);
          },
          [](std::optional<std::string> path, int32_t size) {
            auto stream = AndroidHelper::proxyLuaReadFile(path, size);
            return std::make_tuple(stream, size);
          })
      .staticFunction("init", [] { AndroidHelper::init(); })
      .staticProperty(
          "android", [] { return AndroidHelper::statics().android.lock(); },
          [](std::shared_ptr<AndroidZip> zip) { AndroidHelper::statics().android = zip; })
      .staticProperty(
          "ReadFileTypeProxy", [] { return AndroidHelper::statics().ReadFileTypeProxy; },
          [](AndroidHelper::READ_FILE_TYPE_PROXY proxy) { AndroidHelper::statics().ReadFileTypeProxy = proxy; })
      .staticProperty(
          "proxyLuaFilePath", [] { return AndroidHelper::statics().proxyLuaFilePath; },
          [](std::string path) { AndroidHelper::statics().proxyLuaFilePath = path; });
}

}  // namespace gh::script
