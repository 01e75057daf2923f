/*
 * Feeds packaged entries to the engine, the decode worker and the script file loader. Bundle loads
 * read an entry into a block of their own through AndroidZip, write it under persistentDataPath,
 * free the block and let the engine open the copy by path, so even the async variant finishes the
 * read and the write before it returns. MiscRead instead queues a read on the reader component and
 * passes a private copy of the bytes to Misc when that component's tick delivers them. The
 * script-file hook works in AndroidZip's shared buffer, so a stream it returns is usable only
 * until that buffer is next refilled or cleared.
 */
#include "package/AndroidHelper.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "boot/ScriptFileLoader.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace {

constexpr const char* kReaderObjectName = "AndroidZip";

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::string ioError(const char* what, const std::string& path) {
  return std::string("AndroidHelper: cannot ") + what + " " + path + ": " + std::strerror(errno);
}

gh::engine::Engine& currentEngine() {
  gh::engine::Engine* engine = gh::engine::Engine::current();
  if (!engine) throw std::runtime_error("AndroidHelper: no engine is running");
  return *engine;
}

// Writes the whole stream to `path`, replacing any earlier file whole.
void writeCopy(const std::string& path, const MemoryRegionStream& stream) {
  FilePtr file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error(ioError("create", path));
  const size_t size = static_cast<size_t>(stream.Length());
  if (size > 0 && std::fwrite(stream.base(), 1, size, file.get()) != size)
    throw std::runtime_error(ioError("write", path));
  // Buffered bytes may reach the disk only at close, so a full disk can first show up here.
  // release() keeps the deleter from closing the file a second time.
  if (std::fclose(file.release()) != 0) throw std::runtime_error(ioError("write", path));
}

// Frees a block that AndroidZip::loadZipFile(path) handed to its caller.
void freeBlock(MemoryRegionStream& stream) {
  // free needs the exact address malloc gave, and PositionPointer yields it only at position 0.
  // The address has to be taken before Close.
  stream.setPosition(0);
  std::free(stream.PositionPointer());
  stream.Close();
}

}  // namespace

AndroidHelper::Statics& AndroidHelper::statics() {
  static Statics* shared = new Statics;
  return *shared;
}

void AndroidHelper::Statics::reset() {
  android.reset();
  ReadFileTypeProxy = {};
  proxyLuaFilePath.clear();
  pointerBytes = sizeof(void*);
}

std::shared_ptr<AndroidZip> AndroidHelper::ensureAndroid() {
  Statics& s = statics();
  std::shared_ptr<AndroidZip> zip = s.android.lock();
  // Only a weak reference is kept, but another holder's shared pointer can outlive the scene
  // object, so a successful lock still needs the destroyed check.
  if (zip && !zip->destroyed()) return zip;
  zip = currentEngine().addRoot(kReaderObjectName).AddComponent<AndroidZip>();
  s.android = zip;
  return zip;
}

// -- Bundle loading ---------------------------------------------------------------

std::optional<std::string> AndroidHelper::copyToDataDirectory(const std::string& path) {
  const std::string& dataDirectory = currentEngine().persistentDataPath;
  std::shared_ptr<MemoryRegionStream> stream;
  std::string destination;
  // At pointer width 4, "ui.ab" is first looked up as "_32/ui.ab" and copied into the matching _32
  // folder; if that entry is missing, the plain one is loaded and copied without the prefix. At
  // width 8 the stream is still null below, so only the plain load runs.
  if (statics().pointerBytes == 4) {
    stream = AndroidZip::loadZipFile("_32/" + path);
    destination = dataDirectory + "/_32/" + path;
  }
  if (!stream) {
    stream = AndroidZip::loadZipFile(path);
    destination = dataDirectory + "/" + path;
    if (!stream) return std::nullopt;
  }
  // Only the write is covered: it is logged and becomes nullopt, while a damaged entry throws out
  // of loadZipFile past this method. The block has no other owner, so both outcomes free it here.
  try {
    writeCopy(destination, *stream);
  } catch (const std::exception& e) {
    freeBlock(*stream);
    gh::Log::error(e.what());
    return std::nullopt;
  }
  freeBlock(*stream);
  return destination;
}

std::shared_ptr<gh::engine::AssetBundle> AndroidHelper::LoadFromMemoryAssetBundle(const std::string& path, bool) {
  const std::optional<std::string> copy = copyToDataDirectory(path);
  if (!copy) return nullptr;
  return gh::engine::AssetBundle::LoadFromFile(*copy);
}

std::shared_ptr<gh::engine::AssetBundleCreateRequest> AndroidHelper::LoadFromMemoryAsyncAssetBundle(
    const std::string& path, bool) {
  const std::optional<std::string> copy = copyToDataDirectory(path);
  if (!copy) return nullptr;
  return gh::engine::AssetBundle::LoadFromFileAsync(*copy);
}

// The callback runs before this method returns, with a null bundle when the entry is missing or
// the copy failed.
void AndroidHelper::AyncLoadFromMemoryAsyncAssetBundle(const std::string& path, BundleLoaded callback) {
  ensureAndroid();
  std::shared_ptr<gh::engine::AssetBundle> bundle = LoadFromMemoryAssetBundle(path, false);
  if (callback) callback(path, std::move(bundle));
}

// -- Decode-worker feed ------------------------------------------------------------

void AndroidHelper::MiscRead(const std::shared_ptr<Misc>& misc, const std::string& path, bool, std::string str2,
                             std::optional<std::string> str3, bool flag, int32_t num, Misc::Complete complete) {
  if (!misc) throw std::invalid_argument("AndroidHelper.MiscRead: no Misc component");
  const std::string savePath = str3.value_or("");
  // Capturing misc by shared pointer keeps the component alive until the read is delivered, which
  // happens in a later tick, or at once with an error when unzip refuses because a request is
  // pending.
  auto onRead = [misc, str2, str3, flag, num, complete](std::string, std::string error,
                                                         std::shared_ptr<MemoryRegionStream> bytes) {
    if (!error.empty() || !bytes) {
      if (complete) complete(error.empty() ? std::string("error") : error, str2, nullptr);
      return;
    }
    // The bytes are copied out because the stream views the reader's own block, which the next
    // background read frees. The copy starts at the stream's position and may be empty.
    const int64_t remaining = bytes->Length() - bytes->Position();
    gh::ByteArray array = gh::makeByteArray(static_cast<size_t>(remaining));
    if (remaining > 0) bytes->Read(array->data(), 0, static_cast<int32_t>(remaining));
    misc->readBuffer(std::move(array), str2, str3, flag, num, complete);
  };
  ensureAndroid()->unzip(path, false, savePath, std::move(onRead));
}

// -- Script-file proxy ----------------------------------------------------------------

std::shared_ptr<MemoryRegionStream> AndroidHelper::proxyLuaReadFile(const std::optional<std::string>& assetPath,
                                                                    int32_t& size) {
  Statics& s = statics();
  if (!s.ReadFileTypeProxy) throw std::runtime_error("AndroidHelper.ReadFileTypeProxy is not set");
  if (!assetPath) {
    size = 0;
    return nullptr;
  }
  const int32_t type = s.ReadFileTypeProxy(*assetPath);
  // Read only after the proxy has returned, so a path the script sets during that call is the one
  // used.
  const std::string path = s.proxyLuaFilePath;
  if (type == kFromFileSystem) {
    FilePtr file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw std::runtime_error(ioError("open", path));
    if (std::fseek(file.get(), 0, SEEK_END) != 0) throw std::runtime_error(ioError("read", path));
    const long length = std::ftell(file.get());
    // The size is reported as int32_t, so a longer file is refused rather than truncated.
    if (length < 0 || length > INT32_MAX) throw std::runtime_error(ioError("read", path));
    std::rewind(file.get());
    size = static_cast<int32_t>(length);
    // This frees the previous shared block and closes the streams over it. If the read below
    // throws, the new block stays with the buffer and goes at its next clear.
    uint8_t* block = AndroidZip::getBuffer(size);
    if (!block) return nullptr;
    if (size > 0 && std::fread(block, 1, static_cast<size_t>(size), file.get()) != static_cast<size_t>(size))
      throw std::runtime_error(ioError("read", path));
    auto stream = std::make_shared<MemoryRegionStream>(block, size, size, true);
    // Closed when the block goes with the next main-thread read.
    AndroidZip::statics().buffer.track(stream);
    return stream;
  }
  if (type == kFromPackage) {
    // The length is asked first because the caller needs it in size, with a missing entry's -1
    // turned into 0. The two-argument loadZipFile then keeps the block in the shared buffer, so
    // the caller has nothing to free.
    const int32_t n = AndroidZip::getFileLength(path);
    if (n == -1) {
      size = 0;
      return nullptr;
    }
    size = n;
    return AndroidZip::loadZipFile(path, false);
  }
  size = 0;
  return nullptr;
}

void AndroidHelper::init() {
  // From here on the script loader's reads go through the hook, which throws until
  // ReadFileTypeProxy is set.
  ScriptFileLoader::Instance().ReadFileProxy = ScriptFileLoader::ReadHook(&AndroidHelper::proxyLuaReadFile);
}
