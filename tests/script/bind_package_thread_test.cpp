// AndroidZip.unzip from Lua: a component the script adds to a scene object,
// a Lua function (or an AndroidZip.Complete object) as the completion of
// type (string, string, MemoryRegionStream), the reader thread's results
// delivered by the frame tick, refusal while busy, saving and errors.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ScriptBindTest.h"
#include "package/AndroidZip.h"
#include "package/PackageReader.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "support/ZipFixture.h"

namespace {

using gh::test::TempDir;

class PackageUnzipBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  void SetUp() override {
    ScriptBindTest::SetUp();
    gh::test::writeZip(dir / "game.apk", {{"assets/cfg", "v9"}, {"assets/lua/a.lua", "return 1"}});
    activity = std::make_unique<gh::android::Activity>(dir / "game.apk");
    gh::android::Activity::setCurrent(activity.get());
    lua_pushstring(L(), dir.path().c_str());
    lua_setglobal(L(), "dir");
    run(R"(
      AndroidZip.init(false)
      zip = GameObject.New('AndroidZip'):AddComponent(typeof(AndroidZip))
      results = {}
      function record(path, err, data)
        local text = data and FileUtils.bytesToString(data) or 'nil'
        results[#results + 1] = path .. '|' .. err .. '|' .. text
      end
    )");
  }
  void TearDown() override {
    run("zip = nil; data = nil; collectgarbage()");
    AndroidZip::statics().reset();
    gh::PackageReader::reset();
    gh::android::Activity::setCurrent(nullptr);
    ScriptBindTest::TearDown();
  }

  // Steps frames until the scripts have `count` results, for at most ten
  // seconds of wall time.
  bool stepUntilResults(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::stoi(resultCount()) < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.step(0.016);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::string resultCount() {
    run("resultCount = #results");
    return global("resultCount");
  }
  std::string result(int i) {
    run("result = results[" + std::to_string(i) + "]");
    return global("result");
  }

  TempDir dir;
  std::unique_ptr<gh::android::Activity> activity;
  gh::engine::Engine engine;
};

TEST_F(PackageUnzipBindTest, ReadsAreDeliveredToTheScriptFunction) {
  run("zip:unzip('lua/a.lua', false, '', record)");
  ASSERT_TRUE(stepUntilResults(1));
  EXPECT_EQ(result(1), "lua/a.lua||return 1");
  // The callback may ask again at once; the explicit constructor works too.
  run("zip:unzip('none', false, '', AndroidZip.Complete(record))");
  ASSERT_TRUE(stepUntilResults(2));
  EXPECT_EQ(result(2), "none|error|nil");
}

TEST_F(PackageUnzipBindTest, BusyReaderRefusesWithThePendingPathAndSavesGoToFiles) {
  run(R"(
    zip:unzip('cfg', true, dir .. '/out/deep/cfg.txt', record)
    zip:unzip('lua/a.lua', false, '', record)
  )");
  // The refusal comes at once, naming the pending request.
  EXPECT_EQ(resultCount(), "1");
  EXPECT_EQ(result(1), "cfg|state error|nil");
  ASSERT_TRUE(stepUntilResults(2));
  EXPECT_EQ(result(2), "cfg||nil");
  EXPECT_EQ(gh::test::readFile(dir.path() / "out/deep/cfg.txt"), "v9");
}

TEST_F(PackageUnzipBindTest, WrongCompletionValuesAreScriptErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"zip:unzip('cfg', false, '', 5)", "bad argument #5 to 'unzip' (AndroidZip.Complete expected, got number)"},
      {"zip:unzip('cfg', false, '', System.Action(function() end))", "(AndroidZip.Complete expected, got callback)"},
      {"zip:unzip('cfg', false)", "bad argument #4 to 'unzip' (string expected, got no value)"},
  };
  for (const auto& [code, expected] : cases) {
    const std::string message = errorOf(code);
    EXPECT_NE(message.find(expected), std::string::npos) << code << " -> " << message;
  }
  EXPECT_EQ(AndroidZip::statics().state.load(), AndroidZip::STATE_NONE);
}

}  // namespace
