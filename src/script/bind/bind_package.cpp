// Packaged assets: `AndroidZip`'s script members.
#include "package/AndroidZip.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

// The stream in AndroidZip.Complete is a shared_ptr, so a receiver can keep it alive after the
// callback has returned.
void registerPackageCallbackTypes(lua_State* L) {
  gh::lua::registerCallbackType<void(std::string, std::string, std::shared_ptr<MemoryRegionStream>)>(
      L, "AndroidZip.Complete");
  // The bundle loader's file-type hook: a name in, a type number out.
  gh::lua::registerCallbackType<int32_t(std::string)>(L, "AndroidHelper.READ_FILE_TYPE_PROXY");
}

void bindPackage(lua_State* L) {
  // No `New` is bound, so unzip, the one instance method, needs an AndroidZip obtained elsewhere,
  // while the other members work on the class. `support` reads and writes the static record
  // directly, so a script's change is seen by each reader of that record. The lambdas fix the
  // parameter types that script arguments are converted to before the call.
  gh::lua::ClassBuilder<AndroidZip>(L, "AndroidZip")
      .staticFunction("init", [](bool support) { AndroidZip::init(support); })
      .staticFunction("loadZipFile",
                      [](std::string path, bool isNew) { return AndroidZip::loadZipFile(path, isNew); })
      .staticFunction("hasZipFile", [](std::string path) { return AndroidZip::hasZipFile(path); })
      .staticFunction("getFileLength", [](std::string path) { return AndroidZip::getFileLength(path); })
      .staticFunction("getBuffer", [](int32_t length) { return AndroidZip::getBuffer(length); })
      .staticProperty(
          "support", [] { return AndroidZip::statics().support; },
          [](bool support) { AndroidZip::statics().support = support; })
      .method("unzip", [](AndroidZip& zip, std::string path, bool isSave, std::string savePath,
                          AndroidZip::Complete callback) { zip.unzip(path, isSave, savePath, callback); });
}

}  // namespace gh::script
