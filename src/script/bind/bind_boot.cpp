// Start-up classes: the script file loader, the in-memory LZMA codec, the
// file utilities and Util.
#include "boot/FileUtils.h"
#include "boot/ScriptFileLoader.h"
#include "boot/SevenZipHelper.h"
#include "boot/Util.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "script/bind/bind_parts.h"

namespace gh::script {
namespace {

using gh::lua::ClassBuilder;
using SevenZip::Compression::LZMA::SevenZipHelper;

void bindScriptFileLoader(lua_State* L) {
  ClassBuilder<ScriptFileLoader>(L, "ScriptFileLoader")
      .staticProperty("Instance",
                      [] { return std::shared_ptr<ScriptFileLoader>(std::shared_ptr<void>(), &ScriptFileLoader::Instance()); })
      .staticField("MAX_BUFF_SIZE", &ScriptFileLoader::MAX_BUFF_SIZE)
      .staticFunction("getBuffer", [](int32_t size) { return ScriptFileLoader::getBuffer(size); })
      // The loader's own array; nil sets an empty list.
      .property(
          "searchPaths", [](ScriptFileLoader& l) { return l.searchPaths; },
          [](ScriptFileLoader& l, gh::StringArray paths) { l.searchPaths = paths ? paths : gh::makeStringArray(); })
      .field("beZip", &ScriptFileLoader::beZip)
      .field("LuaFileRaw", &ScriptFileLoader::LuaFileRaw)
      .field("ExistsFileProxy", &ScriptFileLoader::ExistsFileProxy)
      .field("ReadFileProxy", &ScriptFileLoader::ReadFileProxy)
      .method(
          "AddSearchPath", [](ScriptFileLoader& l, std::string path) { return l.AddSearchPath(path); },
          [](ScriptFileLoader& l, std::string path, bool front) { return l.AddSearchPath(path, front); })
      .method("RemoveSearchPath", [](ScriptFileLoader& l, std::string path) { return l.RemoveSearchPath(path); })
      .method("FindFile", [](ScriptFileLoader& l, std::string name) { return l.FindFile(name); })
      // The out size comes back as a second result.
      .method("ReadFile",
              [](ScriptFileLoader& l, std::string name) {
                int32_t size = 0;
                ByteArray bytes = l.ReadFile(name, size);
                return std::make_tuple(bytes, size);
              })
      .method("getBuffer", [](ScriptFileLoader&, int32_t size) { return ScriptFileLoader::getBuffer(size); });
}

// Binds static functions only, with no constructor. The dotted class name follows the C++
// namespaces.
void bindSevenZipHelper(lua_State* L) {
  // Where two lambdas share a name they differ in argument type, as for Decompress with a byte
  // array or a MemoryRegionStream, or in count, as for StreamDecompress with and without outSize.
  // isCompress takes its stream by pointer in C++, so the lambda passes the address of the
  // reference it receives.
  ClassBuilder<SevenZipHelper>(L, "SevenZip.Compression.LZMA.SevenZipHelper")
      .staticFunction("Compress", [](const ByteArray& input) { return SevenZipHelper::Compress(input); })
      .staticFunction(
          "Decompress", [](const ByteArray& input) { return SevenZipHelper::Decompress(input); },
          [](MemoryRegionStream& input) { return SevenZipHelper::Decompress(input); })
      .staticFunction(
          "StreamDecompress", [](MemoryStream& input) { return SevenZipHelper::StreamDecompress(input); },
          [](MemoryStream& input, int64_t outSize) { return SevenZipHelper::StreamDecompress(input, outSize); })
      .staticFunction(
          "isCompress", [](const ByteArray& input) { return SevenZipHelper::isCompress(input); },
          [](MemoryRegionStream& input) { return SevenZipHelper::isCompress(&input); });
}

void bindFileUtils(lua_State* L) {
  ClassBuilder<FileUtils>(L, "FileUtils")
      .constructor<>()
      .staticFunction(
          "getFiles", [](std::string path) { return gh::makeStringArray(FileUtils::getFiles(path)); },
          [](std::string path, std::string pattern) { return gh::makeStringArray(FileUtils::getFiles(path, pattern)); })
      .staticFunction("copy", [](std::string from, std::string to) { FileUtils::copy(from, to); })
      .staticFunction("exists", [](std::string path) { return FileUtils::exists(path); })
      .staticFunction("fileExists", [](std::string path) { return FileUtils::fileExists(path); })
      .staticFunction("AddSearchPath", [](std::string path) { FileUtils::AddSearchPath(path); })
      .staticFunction("RemoveSeachPath", [](std::string path) { FileUtils::RemoveSeachPath(path); })
      .staticFunction("createDir", [](std::string path) { FileUtils::createDir(path); })
      .staticFunction("read", [](std::string path) { return FileUtils::read(path); })
      // Text first: a Lua string is text, a byte array is bytes.
      .staticFunction(
          "create", [](std::string path, std::string content) { FileUtils::create(path, content); },
          [](std::string path, const ByteArray& content) { FileUtils::create(path, content); })
      .staticFunction("delete", [](std::string path) { FileUtils::delete_(path); })
      .staticFunction("writeAppend", [](std::string path, std::string content) { FileUtils::writeAppend(path, content); })
      .staticFunction("getSize", [](std::string path) { return FileUtils::getSize(path); })
      .staticFunction("getLastWriteTime", [](std::string path) { return FileUtils::getLastWriteTime(path); })
      .staticFunction(
          "bytesToString", [](const ByteArray& bytes) { return FileUtils::bytesToString(bytes); },
          [](MemoryRegionStream& bytes) { return FileUtils::bytesToString(&bytes); })
      .staticFunction("Md5Sum", [](std::string input) { return FileUtils::Md5Sum(input); })
      .staticFunction("DeleteDirectory", [](std::string path) { FileUtils::DeleteDirectory(path); });
}

// Mind the argument order: str2file takes the text first and the path second, the reverse of
// FileUtils.create. installAPK is bound in one form only, with both path and retry.
void bindUtil(lua_State* L) {
  ClassBuilder<Util>(L, "Util")
      .constructor<>()
      .staticFunction("str2file", [](std::string text, std::string path) { Util::str2file(text, path); })
      .staticFunction("file2str", [](std::string path) { return Util::file2str(path); })
      .staticFunction("installAPK", [](std::string path, bool retry) { return Util::installAPK(path, retry); });
}

}  // namespace

void registerBootCallbackTypes(lua_State* L) {
  gh::lua::registerCallbackType<std::optional<std::string>(const std::string&)>(L, "ScriptFileLoader.LUA_FILE_RAW");
  gh::lua::registerCallbackType<bool(const std::string&)>(L, "ScriptFileLoader.EXISTS_FILE_PROXY");
  gh::lua::registerCallbackType<std::shared_ptr<MemoryRegionStream>(const std::optional<std::string>&, int32_t&)>(
      L, "ScriptFileLoader.READ_FILE_PROXY");
}

// The four helpers are local to this source file, so a class added above becomes visible to
// scripts only once its bind function is called here.
void bindBoot(lua_State* L) {
  bindScriptFileLoader(L);
  bindSevenZipHelper(L);
  bindFileUtils(L);
  bindUtil(L);
}

}  // namespace gh::script
