/*
 * Drives start-up from the first frame to the running main script. When the scripts ship as an
 * archive, the packaged version text is compared with the device's copy, and the archive is
 * unpacked if they differ or an earlier unpack did not finish; otherwise start-up goes straight to
 * the script set-up. Each step starts the next from its completion, and phase_ records how far it
 * got, with failure_ holding the reason when it stops. The loading picture is fetched by a
 * separate coroutine that the other steps do not wait for. Once running, the component passes
 * frame updates and teardown to SocketManager.
 */
#include "boot/Main.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "boot/FileUtils.h"
#include "boot/LZMA.h"
#include "boot/LoadingScreen.h"
#include "boot/ScriptFileLoader.h"
#include "net/SocketManager.h"
#include "package/AndroidZip.h"
#include "platform/Format.h"
#include "platform/FrameGuard.h"
#include "platform/Log.h"
#include "platform/WholeFile.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/UrlRequest.h"
#include "platform/script_host.h"

namespace fs = std::filesystem;
using gh::Log;

namespace {

// What the loading screen shows, and the boot's log marks.
namespace text {
constexpr const char* kStart = "--------->Start";
constexpr const char* kSetup = "--------->setup";
constexpr const char* kOnInit = "--------->onInit";
constexpr const char* kNoPicture = "找不到 bg.png ";
constexpr const char* kInitialising = "游戏初始化";
constexpr const char* kUnpacking = "解压资源包中,不耗流量...";
constexpr const char* kProgress = "资源包解压：{0}%,不消耗流量...";
constexpr const char* kUnpackFailed = "请检查存储空间，解压资源错误：";
constexpr const char* kStartingGame = "初始化游戏";
}  // namespace text

// Gives null both when no object has that path and when the object lacks the widget, so callers
// must test the result before using it.
template <class Widget>
std::shared_ptr<Widget> findWidget(gh::engine::Engine& engine, const char* path) {
  gh::engine::GameObject* object = engine.find(path);
  return object ? object->GetComponent<Widget>() : nullptr;
}

// Why the main script did not run. A script that failed says so in the log;
// one that was not found is the usual mistake in a new package, so the
// reason lists where the loader looked.
std::string mainScriptFailure(const ScriptFileLoader& loader, const std::string& dataPath, bool hasZip) {
  // If the loader can find the file, the script was there and failed while running, so listing
  // search paths would mislead.
  if (loader.FindFile(gh::ScriptHost::kMainScript)) return "the main script did not run (see the log)";
  std::string looked;
  for (const std::string& candidate : loader.candidates(gh::ScriptHost::kMainScript))
    looked += (looked.empty() ? "" : ", ") + candidate;
  const std::string where = hasZip ? "lua.zip is unpacked into " + dataPath + "; put the script at src/Lua/Main.lua in it"
                                   : "names without a leading / are read from " + dataPath +
                                         ", then from assets/ in the package";
  return "script '" + std::string(gh::ScriptHost::kMainScript) + "' not found; the loader looked for " + looked + " (" +
         where + ")";
}

// Writes the unpack marker and makes it durable: the file and its directory
// entry are synced, so a crash right after cannot lose it. "" or why not.
std::string markUnpack(const fs::path& marker, const std::string& content) {
  // Every failure returns this prefix plus a reason, so an empty result can only mean success.
  const std::string failed = "cannot mark the unpack at " + marker.string() + ": ";
  std::error_code ec;
  fs::create_directories(marker.parent_path(), ec);
  if (ec) return failed + ec.message();
  // O_TRUNC lets a marker left by an earlier unpack be rewritten in place.
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed + std::strerror(errno);
  const ssize_t n = ::write(fd, content.data(), content.size());
  if (n != static_cast<ssize_t>(content.size()) || ::fsync(fd) != 0) {
    // A short write does not set errno, so it gets its own text. The reason is taken before close,
    // which may change errno.
    const std::string why = n >= 0 && n < static_cast<ssize_t>(content.size()) ? "short write" : std::strerror(errno);
    ::close(fd);
    return failed + why;
  }
  if (::close(fd) != 0) return failed + std::strerror(errno);
  // Syncing the file does not cover its name in the directory, so the directory is opened and
  // synced as well.
  const int dir = ::open(marker.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return failed + std::strerror(errno);
  const int synced = ::fsync(dir);
  // Saved before close, which could overwrite it.
  const int error = errno;
  ::close(dir);
  return synced == 0 ? "" : failed + std::strerror(error);
}

}  // namespace

// -- Start ----------------------------------------------------------------------

void Main::Start() {
  Log::log(text::kStart);
  engine().device.sleepTimeout = gh::engine::Device::kSleepNever;
  text = findWidget<gh::engine::Text>(engine(), gh::boot::kLoadingTextPath);
  bar = findWidget<gh::engine::Image>(engine(), gh::boot::kLoadingBarPath);

  const gh::android::Activity* activity = gh::android::Activity::current();
  // Without an activity the path is empty, and the package URL below then names no file.
  const std::string packagePath = activity ? activity->getPackageResourcePath() : "";
  APK_PATH = gh::format("jar:file://{0}!/assets/", {packagePath});
  APK_PATH_SHORT = APK_PATH;
  // Trailing slashes are stripped because later code appends "/..." to this string: "/data/x//"
  // becomes "/data/x". A lone "/" is kept.
  DATA_PATH = engine().persistentDataPath;
  while (DATA_PATH.size() > 1 && DATA_PATH.back() == '/') DATA_PATH.pop_back();

  StartCoroutine(onReadBgImage());
  setup(false);
}

// Stops the boot: nothing in the later steps moves phase_ on from Failed. It neither logs nor
// shows the reason, so callers do that themselves.
void Main::fail(std::string reason) {
  phase_ = Phase::Failed;
  failure_ = std::move(reason);
}

// The text widget is optional; without it the boot goes on and status lines are dropped.
void Main::setStatus(const std::string& line) {
  if (text) text->setText(line);
}

// -- Loading picture --------------------------------------------------------------

gh::engine::Task Main::onReadBgImage() {
  // A picture the data directory lacks, or cannot give, comes from the package.
  std::optional<gh::Bytes> bytes;
  // A read error leaves `bytes` empty, and that is what selects the packaged picture below.
  try {
    bytes = gh::readWholeFile((fs::path(DATA_PATH) / "bg.png").string());
  } catch (const gh::FileReadError&) {
  }
  if (!bytes) {
    auto request = gh::engine::UrlRequest::Get(APK_PATH + "bg.png");
    co_await gh::engine::untilDone(*request);
    // After a failed request `bytes` stays empty, so onBgImage logs the missing picture instead of
    // decoding an error body.
    if (request->error().empty()) bytes = request->bytes();
  }
  onBgImage(bytes);
}

void Main::onBgImage(const std::optional<gh::Bytes>& bytes) {
  if (!bytes) {
    Log::log(text::kNoPicture);
  } else {
    auto texture = std::make_shared<gh::engine::Texture2D>(2, 2, gh::engine::Texture2D::kRGB565, false);
    texture->name = "bg.png";
    if (!texture->LoadImage(*bytes)) Log::warning("bg.png is no PNG or JPEG image");
    texture->Apply(false, true);
    if (auto image = findWidget<gh::engine::RawImage>(engine(), gh::boot::kLoadingPicturePath)) {
      // The picture was built with alpha 0; this makes it visible.
      image->color = gh::engine::Color{1, 1, 1, 1};
      image->texture = texture;
      image->SetNativeSize();
    }
  }
  engine().UnloadUnusedAssets();
}

// -- Version check and unpack ----------------------------------------------------------

void Main::setup(bool unzipFile) {
  setStatus(text::kInitialising);
  Log::log(text::kSetup);
  AndroidZip::init(!hasZip);
  // Without an archive there is nothing to unpack, so the version check is skipped and onInit runs
  // within this call.
  if (!hasZip) {
    onInit();
    return;
  }
  phase_ = Phase::ReadingVersion;
  StartCoroutine(onReadVersionNum());
}

gh::engine::Task Main::onReadVersionNum() {
  auto request = gh::engine::UrlRequest::Get(APK_PATH + App::VERSION_NUM_FILE);
  co_await gh::engine::untilDone(*request);
  // Decoded as the device's copy is read, so a byte-order mark in the
  // packaged file does not make the two differ.
  const std::string versionNum = gh::text::decodeText(request->bytes());
  // The text has been copied out, so the request can go before the next step, which may start the
  // unpack.
  request.reset();
  onVersionNum(versionNum);
}

void Main::onVersionNum(const std::string& versionNum) {
  const fs::path marker = fs::path(DATA_PATH) / kUnpackMarker;
  const std::optional<std::string> local = FileUtils::read((fs::path(DATA_PATH) / App::VERSION_NUM_FILE).string());
  // All three must hold to skip the unpack. Device "5" against package "6" unpacks, and so does
  // "5" against "5" while the marker exists, because the marker means an earlier unpack did not
  // finish.
  if (local && *local == versionNum && !fs::exists(marker)) {
    onInit();
    return;
  }
  phase_ = Phase::Unpacking;
  setStatus(text::kUnpacking);
  // Without the marker a failed or killed unpack could leave a tree that
  // later starts take for current, so nothing is touched until it holds.
  if (const std::string why = markUnpack(marker, versionNum); !why.empty()) {
    Log::error(why);
    // Uses the same failure path as a broken archive, so the status line and failure_ are set in
    // one place.
    onUnzipComplete(false, why);
    return;
  }
  const fs::path server = fs::path(DATA_PATH) / "src/Lua/server";
  try {
    // Unpacking replaces files but deletes none, so scripts dropped from the new archive would
    // otherwise stay in this directory. A failed delete is only logged and the unpack goes on.
    if (fs::is_directory(server)) FileUtils::DeleteDirectory(server.string());
  } catch (const std::exception& e) {
    Log::log(e.what());
  }
  // Starting at 0 means a report of 0% changes nothing, so the first unpacking message stays up
  // until 1% is reached.
  last_ = 0;
  LZMA::Completion completion = [this](bool result, std::string error) { onUnzipComplete(result, error); };
  LZMA::Progress progress = [this](std::string name, int32_t current, int32_t total) {
    onUnzipProgress(name, current, total);
  };
  // The task belongs to this component, so `this` outlives every callback.
  // The archive's own cfg is written last: until every other entry is in
  // place the device's version cannot match the package.
  StartCoroutine(LZMA::unzip(APK_PATH + "lua.zip", DATA_PATH, "", completion, progress, App::VERSION_NUM_FILE));
}

void Main::onUnzipProgress(const std::string&, int32_t current, int32_t total) {
  if (!bar) return;
  // total is at least 1 here, since a report follows a written entry and total counts that entry.
  bar->setFillAmount(static_cast<float>(current) / static_cast<float>(total));
  // Whole percent, rounded down: 150 of 600 fills 0.25 and gives 25. At 151 of 600 it is still 25,
  // so the text is left alone.
  const float pct = std::floor(bar->fillAmount() * 100.0f);
  if (pct == last_) return;
  last_ = pct;
  setStatus(gh::format(text::kProgress, {std::to_string(static_cast<int>(pct))}));
}

// Reached from the unpack task, or directly when the marker could not be written. On failure the
// marker is not removed, so one that was written makes the next start unpack again.
void Main::onUnzipComplete(bool result, const std::string& error) {
  if (text) {
    text->gameObject().localPosition = {0, 64, 0};
    text->alignment = gh::engine::TextAnchor::MiddleCenter;
  }
  if (result) {
    std::error_code ignored;
    // Removed only after every entry is in place. If the removal fails, the next start finds the
    // marker and unpacks once more.
    fs::remove(fs::path(DATA_PATH) / kUnpackMarker, ignored);
    onInit();
  } else {
    setStatus(std::string(text::kUnpackFailed) + error);
    fail("the script archive could not be unpacked: " + error);
  }
}

// -- Scripts ----------------------------------------------------------------------

void Main::onInit() {
  phase_ = Phase::Initialising;
  Log::log(text::kOnInit);
  setStatus(text::kStartingGame);
  ScriptFileLoader& loader = ScriptFileLoader::Instance();
  // "?" stands for the script name, so "Main" under the second pattern is
  // DATA_PATH/src/Lua/Main.lua. The first pattern takes a name that already carries its path and
  // extension.
  for (const char* pattern : {"/?", "/src/Lua/?.lua", "/src/ToLua/Lua/?.lua"}) loader.AddSearchPath(DATA_PATH + pattern);

  if (!hasZip) {
    // These patterns have no leading "/"; the two proxies installed below resolve them against the
    // data directory first and the package second.
    for (const char* pattern : {"?", "src/Lua/?.lua", "src/ToLua/Lua/?.lua"}) loader.AddSearchPath(pattern);
    const fs::path cfgPath = fs::path(DATA_PATH) / App::VERSION_NUM_FILE;
    // Read before the file is overwritten below, and used only for the log line.
    const std::string localVersion = FileUtils::read(cfgPath.string()).value_or("");
    std::shared_ptr<MemoryRegionStream> stream = AndroidZip::loadZipFile(App::VERSION_NUM_FILE, false);
    const std::string apkVersion =
        stream ? std::string(reinterpret_cast<const char*>(stream->base()), static_cast<size_t>(stream->Length())) : "";
    Log::log("****** localVersion:" + localVersion + " apkVersionNum:" + apkVersion + " *******");
    if (!stream) {
      // Without the packaged version there is nothing to copy: start-up ends here.
      const std::string reason = "the package holds no " + std::string(App::VERSION_NUM_FILE);
      Log::exception("Main.onInit: " + reason);
      fail(reason);
      return;
    }
    {
      // The device's copy is replaced with the packaged bytes on each start without an archive,
      // whether or not the two differ.
      std::ofstream out(cfgPath, std::ios::binary | std::ios::trunc);
      stream->setPosition(0);
      out.write(reinterpret_cast<const char*>(stream->base()), static_cast<std::streamsize>(stream->Length()));
      if (!out) {
        const std::string reason = "cannot write " + cfgPath.string();
        Log::exception("Main.onInit: " + reason);
        fail(reason);
        return;
      }
    }
    // Both proxies capture `this`, so the loader must not call them after this component is gone.
    loader.ExistsFileProxy = [this](std::string fileName) { return existsLuaFile(fileName); };
    loader.ReadFileProxy = [this](const std::optional<std::string>& fileName, int32_t& size) {
      return onReadLuaFile(fileName.value_or(std::string()), size);
    };
  }

  gh::ScriptHost* host = gh::ScriptHost::current();
  if (!host) Log::exception("Main.onInit: no script host is open");
  // False when there is no host or the script did not run; either way the boot ends in Failed
  // below.
  const bool mainRan = host && host->attachClient(gameObject());
  // Runs after the script has been attached, and also when the script failed.
  SocketManager::init();
  if (!mainRan) {
    fail(mainScriptFailure(loader, DATA_PATH, hasZip));
    return;
  }
  phase_ = Phase::Running;
}

// Looks in the same order as onReadLuaFile, data directory then package. Keep the two in step, or
// the loader could be told a file exists that the read then does not find.
bool Main::existsLuaFile(const std::string& fileName) const {
  if (fileName.empty()) return false;
  if (fs::is_regular_file(fs::path(DATA_PATH + "/" + fileName))) return true;
  return AndroidZip::hasZipFile(fileName);
}

std::shared_ptr<MemoryRegionStream> Main::onReadLuaFile(const std::string& fileName, int32_t& size) const {
  // Set first, so an empty or unknown name reports length 0 along with the null stream.
  size = 0;
  if (fileName.empty()) return nullptr;
  const fs::path local(DATA_PATH + "/" + fileName);
  if (fs::is_regular_file(local)) {
    uint8_t* region = nullptr;
    // The callback learns the file's length and supplies the destination, so the bytes are read
    // straight into the reader's block without a copy in between.
    gh::readWholeFile(local.string(), [&](size_t length) {
      size = static_cast<int32_t>(length);
      region = AndroidZip::getBuffer(size);
      return region;
    });
    if (!region) return nullptr;
    auto stream = std::make_shared<MemoryRegionStream>(region, size, size, true);
    // The region is the reader's main-thread block: the next request frees it.
    AndroidZip::statics().buffer.track(stream);
    return stream;
  }
  // -1 means the package has no such file; a length of 0 is an empty file and still gives a stream
  // request.
  const int32_t n = AndroidZip::getFileLength(fileName);
  if (n != -1) {
    size = n;
    return AndroidZip::loadZipFile(fileName, false);
  }
  return nullptr;
}

// -- Frame loop and teardown ------------------------------------------------------------

void Main::FixedUpdate() { SocketManager::update(); }

// Shared by OnDestroy and OnApplicationQuit, so SocketManager::destroy can be called twice when
// both arrive.
void Main::stopSocketWorker() { SocketManager::destroy(); }

void Main::OnDestroy() { stopSocketWorker(); }

void Main::OnApplicationQuit() { stopSocketWorker(); }

void Main::onExternalInterface(const std::string& jsonStr) {
  gh::ScriptHost* host = gh::ScriptHost::current();
  gh::guardFrameCall("onExternalInterface", [&] {
    // A missing host is reported like a missing script function: the message is dropped and an
    // error logged.
    if (!host || !host->callGlobal("onExternalInterface", jsonStr))
      Log::error("onExternalInterface: no global script function onExternalInterface");
  });
}
