// AndroidHelper: packaged bundles copied to the data directory and loaded by
// the engine, the decode-worker feed through the package reader thread, and
// the script-file proxy; with the engine's AssetBundle they produce.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "decode/Misc.h"
#include "decode/USINIT.h"
#include "package/AndroidHelper.h"
#include "package/BundleAssets.h"
#include "package/PackageReader.h"
#include "platform/Log.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "support/SampleBundle.h"
#include "support/ZipFixture.h"

namespace {

using gh::Bytes;
using gh::engine::AssetBundle;
using gh::test::TempDir;
namespace fs = std::filesystem;

// Packs small bundles and scripts into a zip that stands as the current activity's package, then
// checks what AndroidHelper makes of them. Synchronous and asynchronous loads copy an entry below
// persistentDataPath and open that copy, so the tests look at both the file and the resulting
// AssetBundle. Decode requests pass through the package reader thread and then the decode worker,
// and come back while the engine is stepped. The helper, reader and worker keep static state,
// which TearDown resets for the next test.
std::string asText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The width marks which packaged variant was loaded. Equal arguments must give equal-sized output,
// since a test compares a copied file's size with a fresh call.
Bytes sampleBytes(int32_t width = 2) {
  gh::fixtures::SampleBundle bundle;
  gh::fixtures::TextureObjectFields spec;
  spec.name = "logo";
  spec.width = width;
  spec.height = 2;
  spec.format = 3;  // RGB24, bottom row first
  // Pixel i is red i with green and blue 0. At 2 by 2 the stored bottom row is 0, 1 and the top
  // row 2, 3, which makes a row flip visible.
  for (int32_t i = 0; i < width * 2; ++i) spec.pixels.insert(spec.pixels.end(), {uint8_t(i), 0, 0});
  bundle.textures = {spec};
  bundle.dictionaries = {{"config", 7}, {"items", 9}};
  return gh::fixtures::sampleBundle(bundle);
}

class AndroidHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gh::Log::setSink([](const std::string&, const std::string&, gh::LogType) {});
    data = dir / "data";
    // Has to exist up front, because the copy step does not create its target directory.
    fs::create_directories(data);
    engine.persistentDataPath = data;
    // b32.bundle is stored twice, 4 pixels wide under _32 and 2 wide in the plain place, so the
    // texture width tells which one was chosen. b.bundle has no _32 variant.
    gh::test::writeZip(dir / "game.apk", {{"assets/b.bundle", asText(sampleBytes())},
                                          {"assets/_32/b32.bundle", asText(sampleBytes(4))},
                                          {"assets/b32.bundle", asText(sampleBytes())},
                                          {"assets/lua/main.lua", "return 'packaged'"},
                                          {"assets/full", asText(sampleBytes())}});
    activity = std::make_unique<gh::android::Activity>(dir / "game.apk");
    // Must come before AndroidZip::init, which throws when there is no current activity.
    gh::android::Activity::setCurrent(activity.get());
    AndroidZip::init(false);
    gh::BundleAssets::install();
  }
  void TearDown() override {
    AndroidHelper::statics().reset();
    Misc::statics().reset();
    AndroidZip::statics().reset();
    gh::PackageReader::reset();
    // The activity member is destroyed after TearDown, so the global pointer is cleared while the
    // object still exists.
    gh::android::Activity::setCurrent(nullptr);
    gh::engine::AssetBundle::setReader({});
    gh::Log::resetSink();
  }

  // Tests the condition first, then advances the engine by one frame and sleeps a millisecond so
  // the background threads can run. Gives up with false after ten seconds of real time, so a lost
  // completion fails the test instead of hanging it.
  template <class Done>
  bool stepUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.step(0.016);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Members are destroyed in reverse order, so the directory outlives the engine and the activity
  // that use it.
  TempDir dir;
  std::string data;
  gh::engine::Engine engine;
  std::unique_ptr<gh::android::Activity> activity;
};

TEST_F(AndroidHelperTest, BundlesAreCopiedByPointerWidthAndLoaded) {
  // The 4-byte copy of b32.bundle goes into this subdirectory, which the helper would not create.
  fs::create_directories(data + "/_32");
  // With 8-byte pointers the _32 entry is ignored even where it exists. With 4-byte pointers it
  // wins when present, giving width 4, and b.bundle falls back to its plain entry with width 2.
  struct Case {
    size_t pointerBytes;
    std::string path;
    std::string copy;
    int32_t width;
  } cases[] = {
      {8, "b.bundle", "/b.bundle", 2},
      {8, "b32.bundle", "/b32.bundle", 2},
      {4, "b32.bundle", "/_32/b32.bundle", 4},
      {4, "b.bundle", "/b.bundle", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy + " with " + std::to_string(c.pointerBytes) + "-byte pointers");
    // Overrides the process's real pointer size, so both layouts are tested in one build.
    AndroidHelper::statics().pointerBytes = c.pointerBytes;
    auto bundle = AndroidHelper::LoadFromMemoryAssetBundle(c.path, false);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(fs::exists(data + c.copy));
    auto texture = std::get<std::shared_ptr<gh::engine::Texture2D>>(bundle->LoadAsset("logo"));
    EXPECT_EQ(texture->width(), c.width);
    // Needed before the next round: the first and last cases both load the copy /b.bundle, and a
    // file that is still loaded is refused.
    bundle->Unload(true);
  }
}

TEST_F(AndroidHelperTest, MissingEntriesGiveNullAndFailedCopiesAreLogged) {
  gh::LogCapture log;
  EXPECT_FALSE(AndroidHelper::LoadFromMemoryAssetBundle("none.bundle", false));
  EXPECT_FALSE(AndroidHelper::LoadFromMemoryAsyncAssetBundle("none.bundle", false));
  // A missing entry is an ordinary null result and logs nothing, unlike the failed copies below.
  EXPECT_TRUE(log.entries().empty());
  // The copy's directory is not made: it must exist.
  engine.persistentDataPath = dir / "no-such-dir";
  EXPECT_FALSE(AndroidHelper::LoadFromMemoryAssetBundle("b.bundle", false));
  EXPECT_TRUE(log.contains(gh::LogType::Error, "no-such-dir/b.bundle"));
  EXPECT_FALSE(fs::exists(dir / "no-such-dir"));
  // A full device: the copy of entry "full" lands on /dev/full.
  log.clear();
  engine.persistentDataPath = "/dev";
  EXPECT_FALSE(AndroidHelper::LoadFromMemoryAssetBundle("full", false));
  EXPECT_TRUE(log.contains(gh::LogType::Error, "/dev/full")) << (log.entries().empty() ? "" : log.entries()[0].message);
}

TEST_F(AndroidHelperTest, AnEarlierLongerCopyIsReplacedWhole) {
  // Far longer than the bundle, so a copy that did not truncate would leave a tail of x bytes and
  // a wrong file size.
  std::ofstream(data + "/b.bundle") << std::string(200000, 'x');
  auto bundle = AndroidHelper::LoadFromMemoryAssetBundle("b.bundle", false);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(fs::file_size(data + "/b.bundle"), sampleBytes().size());
}

TEST_F(AndroidHelperTest, TheEngineListsAndLoadsTheBundlesObjects) {
  auto bundle = AndroidHelper::LoadFromMemoryAssetBundle("b.bundle", false);
  ASSERT_TRUE(bundle);
  // Textures come first, then the dictionaries in the order they were given to the sample bundle.
  EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"logo", "config", "items"}));
  ASSERT_EQ(bundle->assets().size(), 3u);
  EXPECT_EQ(bundle->assets()[0].classId, 28);
  EXPECT_EQ(bundle->assets()[2].pathId, 3);
  EXPECT_EQ(bundle->assets()[2].classId, 213);
  EXPECT_GT(bundle->assets()[2].size, 0);

  auto texture = std::get<std::shared_ptr<gh::engine::Texture2D>>(bundle->LoadAsset("logo"));
  EXPECT_EQ(texture->format(), gh::engine::Texture2D::kRGBA32);
  // Top row first: the stored second row (pixels 2 and 3) comes first.
  EXPECT_EQ(texture->pixels()[0], 2);
  // The stored format has no alpha; loading as RGBA32 adds it as fully opaque in the fourth byte.
  EXPECT_EQ(texture->pixels()[3], 255);
  auto object = std::get<std::shared_ptr<gh::engine::ObjectData>>(bundle->LoadAsset("items"));
  const auto& dictionary = *dynamic_cast<gh::DictionaryAsset&>(*object).dictionary;
  EXPECT_EQ(std::get<int32_t>(*dictionary.find("value")), 9);
  // An unknown name yields an empty variant instead of an exception.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bundle->LoadAsset("nothing")));

  // The same file twice is refused while the first is loaded.
  gh::LogCapture log;
  EXPECT_FALSE(AssetBundle::LoadFromFile(data + "/b.bundle"));
  EXPECT_TRUE(log.contains(gh::LogType::Error, "another AssetBundle with the same files is already loaded"));
  // Also empties the texture the test still holds: the shared pointer keeps the object alive but
  // not its pixels. The path becomes free to load again.
  bundle->Unload(true);
  EXPECT_TRUE(texture->pixels().empty());
  EXPECT_TRUE(bundle->GetAllAssetNames().empty());
  EXPECT_TRUE(AssetBundle::LoadFromFile(data + "/b.bundle"));
}

TEST_F(AndroidHelperTest, FilesThatAreNoBundleAreNotLoaded) {
  gh::LogCapture log;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // load.
  std::ofstream(data + "/junk") << "not a bundle at all";
  EXPECT_FALSE(AssetBundle::LoadFromFile(data + "/junk"));
  EXPECT_FALSE(AssetBundle::LoadFromFile(data + "/missing"));
  EXPECT_EQ(log.entries().size(), 2u);
}

TEST_F(AndroidHelperTest, AsyncLoadsCompleteOnALaterFrame) {
  auto request = AndroidHelper::LoadFromMemoryAsyncAssetBundle("b.bundle", false);
  ASSERT_TRUE(request);
  // Still pending on return, even though the entry exists; one engine step completes it.
  EXPECT_FALSE(request->isDone());
  EXPECT_EQ(request->progress(), 0.0f);
  engine.step(0.016);
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->progress(), 1.0f);
  ASSERT_TRUE(request->assetBundle());
  EXPECT_EQ(request->assetBundle()->GetAllAssetNames().size(), 3u);

  std::vector<std::string> seen;
  AndroidHelper::AyncLoadFromMemoryAsyncAssetBundle(
      "none.bundle", [&](std::string path, std::shared_ptr<AssetBundle> b) { seen.push_back(path + (b ? "+" : "-")); });
  // No step has run since the call, so for a missing entry the callback fires before the call
  // returns, with the requested path and a null bundle.
  EXPECT_EQ(seen, std::vector<std::string>{"none.bundle-"});
  EXPECT_TRUE(AndroidHelper::statics().android.lock());
}

TEST_F(AndroidHelperTest, MiscReadFeedsThePackagedBundleToTheDecodeWorker) {
  USINIT::init();
  // Has to live in the scene, because its frame ticks deliver the worker's results.
  auto misc = engine.createObject("Misc").AddComponent<Misc>();
  int calls = 0;
  std::optional<std::string> error;
  std::shared_ptr<Misc::INFO> info;
  std::string tag;
  // One recorder for the whole test. The running count lets each wait target the next call, and
  // the other variables hold the latest result.
  Misc::Complete complete = [&](std::optional<std::string> e, std::string t, std::shared_ptr<Misc::INFO> i) {
    ++calls;
    error = e;
    tag = t;
    info = i;
  };
  AndroidHelper::MiscRead(misc, "b.bundle", false, "tag", std::nullopt, false, 4, complete);
  ASSERT_TRUE(stepUntil([&] { return calls == 1; }));
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(tag, "tag");
  EXPECT_EQ(info->a, 2);
  EXPECT_EQ(info->list.size(), 2u);

  // A missing entry reaches complete as "error".
  AndroidHelper::MiscRead(misc, "none.bundle", false, "gone", std::nullopt, false, 4, complete);
  ASSERT_TRUE(stepUntil([&] { return calls == 2; }));
  EXPECT_EQ(error, "error");
  EXPECT_FALSE(info);

  // While a package read is pending: "state error" before MiscRead returns,
  // and the pending read still completes for its own caller.
  auto zip = AndroidHelper::ensureAndroid();
  // Tells a callback that never ran apart from success, which is reported as an empty string.
  std::string pendingError = "unset";
  zip->unzip("lua/main.lua", false, "", [&](std::string, std::string e, std::shared_ptr<MemoryRegionStream>) {
    pendingError = e;
  });
  AndroidHelper::MiscRead(misc, "b.bundle", false, "busy", std::nullopt, false, 4, complete);
  // Checked without stepping the engine, which proves that the refusal is delivered synchronously.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(error, "state error");
  EXPECT_EQ(tag, "busy");
  ASSERT_TRUE(stepUntil([&] { return pendingError != "unset"; }));
  EXPECT_EQ(pendingError, "");

  // A busy decode worker (a file result that no Misc in the scene delivers):
  // only the worker's own log line, and no completion.
  engine.destroyImmediate(*misc);
  // Not attached to any object, so no frame tick picks up its finished file read and the worker
  // stays occupied.
  const auto unticked = std::make_shared<Misc>();
  ASSERT_TRUE(unticked->readFile(dir / "game.apk", "file", {}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls without stepping. On a timeout the loop simply ends, and the log check below then fails.
  while (Misc::statics().state.load() != Misc::STATE_FILE_READ && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gh::LogCapture log;
  AndroidHelper::MiscRead(unticked, "b.bundle", false, "refused", std::nullopt, false, 4, complete);
  EXPECT_TRUE(stepUntil([&] { return log.contains(gh::LogType::Error, "[MISC READ ERROR] state:5"); }));
  // The count is still 3, so the refused request never reached complete.
  EXPECT_EQ(calls, 3);
}

TEST_F(AndroidHelperTest, TheProxyReadsWhereTheScriptCallbackSays) {
  int32_t size = 99;
  // No script callback is set yet, which is an error and not an empty result.
  EXPECT_THROW(AndroidHelper::proxyLuaReadFile(std::string("a.lua"), size), std::runtime_error);

  std::ofstream(data + "/local.lua") << "return 'local'";
  AndroidHelper::Statics& s = AndroidHelper::statics();
  std::vector<std::string> asked;
  int32_t answer = 0;
  std::string target;
  // Answers in two parts: the return value selects the source, and the path is left in
  // proxyLuaFilePath for the helper to read afterwards.
  s.ReadFileTypeProxy = [&](std::string name) {
    asked.push_back(name);
    s.proxyLuaFilePath = target;
    return answer;
  };
  // 1 reads from the file system and 2 from the package; the other answers give null. The row with
  // 7 points at a file that exists, showing that the number decides and not the path.
  struct Case {
    int32_t answer;
    std::string target;
    std::optional<std::string> text;  // absent: null and size 0
  } cases[] = {
      {1, data + "/local.lua", "return 'local'"},
      {2, "lua/main.lua", "return 'packaged'"},
      {2, "lua/none.lua", std::nullopt},
      {0, "lua/main.lua", std::nullopt},
      {7, data + "/local.lua", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + " " + c.target);
    answer = c.answer;
    target = c.target;
    // A value no case expects, so the proxy has to write size itself, also when it returns null.
    size = 99;
    auto stream = AndroidHelper::proxyLuaReadFile(std::string("x.lua"), size);
    EXPECT_EQ(asked.back(), "x.lua");
    if (!c.text) {
      EXPECT_FALSE(stream);
      EXPECT_EQ(size, 0);
      continue;
    }
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(stream->Length(), int64_t(c.text->size()));
    EXPECT_EQ(size, int32_t(c.text->size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->base()), c.text->size()), *c.text);
  }
  // File-system errors reach the loader.
  answer = 1;
  target = data + "/missing.lua";
  // A missing file throws, whereas a missing package entry in the table above gave null.
  EXPECT_THROW(AndroidHelper::proxyLuaReadFile(std::string("x.lua"), size), std::runtime_error);
}

}  // namespace
