// AndroidHelper and AssetBundle from Lua: a packaged bundle loaded into the
// engine and listed, its texture and dictionary loaded, the async request,
// MiscRead's completion, and the script-file proxy set up by a script.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ScriptBindTest.h"
#include "boot/ScriptFileLoader.h"
#include "decode/Misc.h"
#include "package/AndroidHelper.h"
#include "package/PackageReader.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "support/SampleBundle.h"
#include "support/ZipFixture.h"

namespace {

// Each test gets a package that holds one bundle and one script file, an engine whose
// persistentDataPath points at an empty data directory, and an activity opened on that package.
// Scripts then reach the packaged files by name through AndroidHelper.
class BundlesBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  void SetUp() override {
    ScriptBindTest::SetUp();
    gh::fixtures::SampleBundle bundle;
    gh::fixtures::TextureObjectFields spec;
    spec.name = "logo";
    spec.width = spec.height = 2;
    // 16 bytes are 2 x 2 pixels at 4 bytes each; a script later reads the format back as 4.
    spec.pixels = gh::Bytes(16, 200);
    bundle.textures = {spec};
    bundle.dictionaries = {{"config", 42}};
    const gh::Bytes bytes = gh::fixtures::sampleBundle(bundle);
    // Entries sit under assets/ in the package, while the scripts leave that prefix out:
    // 'ui.bundle' and 'lua/packed.lua'.
    gh::test::writeZip(dir / "game.apk", {{"assets/ui.bundle", std::string(bytes.begin(), bytes.end())},
                                          {"assets/lua/packed.lua", "return 'from the package'"}});
    std::filesystem::create_directories(dir / "data");
    engine.persistentDataPath = dir / "data";
    activity = std::make_unique<gh::android::Activity>(dir / "game.apk");
    gh::android::Activity::setCurrent(activity.get());
    run("AndroidZip.init(false)");
  }
  void TearDown() override {
    // The script's garbage goes first, while the engine and the static state it may refer to still
    // exist. The base teardown comes last because run needs the script state. The current activity
    // is cleared here since the activity itself dies with the fixture.
    run("collectgarbage()");
    ScriptFileLoader::Instance().reset();
    AndroidHelper::statics().reset();
    Misc::statics().reset();
    AndroidZip::statics().reset();
    gh::PackageReader::reset();
    gh::android::Activity::setCurrent(nullptr);
    ScriptBindTest::TearDown();
  }

  // Evaluates the Lua condition between frames until it holds or ten seconds pass. A nil value
  // counts as false, so a global that a callback has yet to set can serve as the condition. It is
  // tested before the deadline, so a late success still counts, and the short sleep gives other
  // threads time to run.
  bool stepUntil(const std::string& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      run("done = (" + condition + ") and true or false");
      if (global("done") == "true") return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.step(0.016);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  gh::test::TempDir dir;
  gh::engine::Engine engine;
  std::unique_ptr<gh::android::Activity> activity;
};

TEST_F(BundlesBindTest, APackagedBundleLoadsIntoTheEngine) {
  run(R"(
    b = AndroidHelper.LoadFromMemoryAssetBundle('ui.bundle', false)
    names = table.concat(b:GetAllAssetNames(), ',')
    t = b:LoadAsset('logo')
    d = b:LoadAsset('config')
    a = b.assets[2]
    summary = table.concat({names, t.width, t.height, t.format, d.m_Name, d.value, a.classId, tostring(a.pathId)}, ' ')
    again = AndroidHelper.LoadFromMemoryAssetBundle('ui.bundle', false)
    b:Unload(false)
    missing = AndroidHelper.LoadFromMemoryAssetBundle('none.bundle', false)
  )");
  EXPECT_EQ(global("summary"), "logo,config 2 2 4 config 42 213 2");
  // The second load is refused while b still holds the bundle. An unknown name also gives nil, not
  // a script error.
  EXPECT_EQ(global("again"), "nil");
  EXPECT_EQ(global("missing"), "nil");

  // isDone is read in the same chunk as the request, before a frame is stepped, so false is the
  // certain answer.
  run("request = AndroidHelper.LoadFromMemoryAsyncAssetBundle('ui.bundle', false); before = request.isDone");
  EXPECT_EQ(global("before"), "false");
  ASSERT_TRUE(stepUntil("request.isDone"));
  run("after = request.progress .. ' ' .. request.assetBundle.name");
  EXPECT_EQ(global("after"), "1 ui.bundle");

  // The engine's own loads, on the copy: refused while the request's bundle
  // holds the file, then at once and as a request.
  run("copy = '" + (dir / "data/ui.bundle") + "'");
  // The order matters: 'held' fails while the request's bundle is loaded, Unload(false) frees the
  // file for 'direct', and 'direct' must in turn be unloaded before the asynchronous load.
  run(R"(
    held = AssetBundle.LoadFromFile(copy)
    request.assetBundle:Unload(false)
    direct = AssetBundle.LoadFromFile(copy)
    directNames = table.concat(direct:GetAllAssetNames(), ',')
    direct:Unload(true)
    later = AssetBundle.LoadFromFileAsync(copy)
    missing = AssetBundle.LoadFromFile(copy .. '.none')
  )");
  EXPECT_EQ(global("held"), "nil");
  EXPECT_EQ(global("directNames"), "logo,config");
  EXPECT_EQ(global("missing"), "nil");
  ASSERT_TRUE(stepUntil("later.isDone"));
  run("laterNames = table.concat(later.assetBundle:GetAllAssetNames(), ',')");
  EXPECT_EQ(global("laterNames"), "logo,config");
}

TEST_F(BundlesBindTest, MiscReadCompletesWithTheDecodedBundle) {
  run(R"(
    USINIT.init()
    misc = GameObject.New('Misc'):AddComponent(typeof(Misc))
    AndroidHelper.MiscRead(misc, 'ui.bundle', false, 'ui', nil, false, 4, function(err, tag, info)
      result = tostring(err) .. ' ' .. tag .. ' ' .. info.a .. ' ' .. info.list[1].value
    end)
    AndroidHelper.MiscRead(misc, 'ui.bundle', false, 'busy', nil, false, 4, function(err, tag, info)
      busy = err .. ' ' .. tag .. ' ' .. tostring(info)
    end)
  )");
  // No frame has been stepped yet, so the refusal of the second read must have reached its
  // callback during the MiscRead call itself.
  EXPECT_EQ(global("busy"), "state error busy nil");
  ASSERT_TRUE(stepUntil("result"));
  EXPECT_EQ(global("result"), "nil ui 2 42");
}

TEST_F(BundlesBindTest, AScriptRoutesScriptReadsThroughTheProxy) {
  run(R"(
    AndroidHelper.init()
    AndroidHelper.ReadFileTypeProxy = function(name)
      AndroidHelper.proxyLuaFilePath = 'lua/packed.lua'
      return 2
    end
    stream, size = AndroidHelper.proxyLuaReadFile('anything')
    text = FileUtils.bytesToString(stream)
  )");
  EXPECT_EQ(global("text"), "return 'from the package'");
  // The text return 'from the package' is 25 bytes long: 6 letters, a space and 18 for the quoted
  // part.
  EXPECT_EQ(global("size"), "25");
  int32_t size = 0;
  ASSERT_TRUE(ScriptFileLoader::Instance().ReadFileProxy);
  // The same route taken from C++: the script's function ignores the name it is given and
  // redirects to the packaged file, so "x" yields the same 25 bytes.
  auto stream = ScriptFileLoader::Instance().ReadFileProxy(std::string("x"), size);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Length(), 25);

  run("AndroidHelper.ReadFileTypeProxy = nil");
  EXPECT_NE(errorOf("AndroidHelper.proxyLuaReadFile('x')").find("ReadFileTypeProxy is not set"), std::string::npos);
}

}  // namespace
