// Screen, PlayerPrefs, Resources and Application.logMessageReceived from
// scripts, on the manual clock.
#include <gtest/gtest.h>

#include <thread>

#include "ScriptBindTest.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "support/TempDir.h"

namespace {

// The engine member exists for the whole of each test body, and it is the one the scripts act on:
// the tests set its fields and read back what a script changed.
class DeviceBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  gh::engine::Engine engine;
};

TEST_F(DeviceBindTest, ScreenIsThePlayersSetting) {
  engine.screen.width = 800;
  engine.screen.height = 480;
  run(R"(
    size = Screen.width .. 'x' .. Screen.height
    Screen.sleepTimeout = SleepTimeout.NeverSleep
    Screen.orientation = ScreenOrientation.Portrait
    local list = Screen.resolutions
    listed = #list .. ':' .. list[1].width .. 'x' .. list[1].height
    current = Screen.currentResolution.height
  )");
  // The list of resolutions holds one entry, made from the 800 by 480 set above, so the script
  // sees 1:800x480.
  EXPECT_EQ(global("size"), "800x480");
  EXPECT_EQ(global("listed"), "1:800x480");
  EXPECT_EQ(global("current"), "480");
  EXPECT_EQ(engine.device.sleepTimeout, gh::engine::Device::kSleepNever);
  EXPECT_EQ(engine.screen.orientation, gh::engine::ScreenOrientation::Portrait);
  // Reading the size is allowed but setting it is an error, while sleepTimeout can be set but
  // takes a number.
  EXPECT_NE(errorOf("Screen.width = 3").find("cannot be set"), std::string::npos);
  EXPECT_NE(errorOf("Screen.sleepTimeout = 'never'").find("number expected, got string"), std::string::npos);
}

TEST_F(DeviceBindTest, PlayerPrefsPersistInTheDataDirectoryAtSaveAndQuit) {
  gh::test::TempDir dir;
  // A new PlayerPrefs opened on this directory reads what is on disk, so the checks below can tell
  // saved values from those still in the engine's memory.
  engine.persistentDataPath = dir.path().string();
  run(R"(
    PlayerPrefs.SetInt('level', 3.9)
    PlayerPrefs.SetFloat('volume', 0.5)
    PlayerPrefs.SetString('name', 'Ann')
    got = PlayerPrefs.GetInt('level') .. ',' .. PlayerPrefs.GetFloat('volume') .. ',' .. PlayerPrefs.GetString('name')
      .. ',' .. PlayerPrefs.GetInt('missing', 8) .. ',' .. tostring(PlayerPrefs.HasKey('name'))
    PlayerPrefs.Save()
    PlayerPrefs.DeleteKey('name')
  )");
  // SetInt drops the fraction, so 3.9 reads back as 3; a missing key gives the default passed in,
  // here 8.
  EXPECT_EQ(global("got"), "3,0.5,Ann,8,true");
  EXPECT_EQ(gh::engine::PlayerPrefs(dir.path()).GetString("name"), "Ann");  // saved before the delete
  // The script did not save after DeleteKey, so the file loses the name only through this
  // shutdown.
  engine.shutdown();
  EXPECT_FALSE(gh::engine::PlayerPrefs(dir.path()).HasKey("name"));  // saved at quit
  EXPECT_EQ(gh::engine::PlayerPrefs(dir.path()).GetInt("level"), 3);
}

TEST_F(DeviceBindTest, PlayerPrefsWithAnUnwritableDataDirectory) {
  gh::test::TempDir dir;
  // Neither directory has been made, so Save cannot write. That is logged as an error and is not
  // raised in the script, and the value stays readable in memory.
  engine.persistentDataPath = (dir.path() / "missing" / "deeper").string();
  gh::LogCapture log;
  run("PlayerPrefs.SetString('k', 'v'); PlayerPrefs.Save(); kept = PlayerPrefs.GetString('k')");
  EXPECT_EQ(global("kept"), "v");
  EXPECT_TRUE(log.contains(gh::LogType::Error, "PlayerPrefs: cannot write"));
}

TEST_F(DeviceBindTest, LogMessageReceivedSeesEveryLineOnTheMainThread) {
  gh::LogCapture log;
  run(R"(
    seen = {}
    Application.logMessageReceived = function(message, stack, kind)
      seen[#seen + 1] = kind .. ':' .. message
      if message == 'echo' then Debug.Log('nested') end  -- not handed back
      if message == 'bad' then error('handler failed') end
    end
    Debug.LogWarning('careful')
    Debug.Log('echo')
    Debug.LogError('bad')
  )");
  // The worker is joined before the count below, so its line is already logged but must not have
  // reached the handler, which runs in a frame.
  std::thread([] { gh::Log::log("from a worker"); }).join();
  lua_State* L = this->L();
  auto count = [&] {
    lua_getglobal(L, "seen");
    const size_t n = lua_objlen(L, -1);
    lua_pop(L, 1);
    return n;
  };
  EXPECT_EQ(count(), 3u);  // neither 'nested' nor the handler's own failure came back
  EXPECT_TRUE(log.contains(gh::LogType::Exception, "handler failed"));
  EXPECT_TRUE(log.contains("nested"));
  engine.step(0.02);  // the worker's line arrives in the next frame
  run("all = table.concat(seen, '|')");
  // The kind arrives as a number: 2 for a warning, 3 for a plain line and 0 for an error.
  EXPECT_EQ(global("all"), "2:careful|3:echo|0:bad|3:from a worker");
  run("Application.logMessageReceived = nil; Debug.Log('after')");
  EXPECT_EQ(count(), 4u);
  EXPECT_EQ(global("all"), "2:careful|3:echo|0:bad|3:from a worker");
}

TEST_F(DeviceBindTest, UnloadUnusedAssetsFinishesAtOnce) {
  run("local op = Resources.UnloadUnusedAssets(); done = tostring(op.isDone) .. op.progress");
  // The text is isDone followed directly by a progress of 1.
  EXPECT_EQ(global("done"), "true1");
  EXPECT_EQ(engine.unloadUnusedAssetsCalls, 1);
}

}  // namespace
