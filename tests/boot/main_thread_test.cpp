// The boot component end to end: a package zip, a data directory, the script
// host and the real extraction task and socket worker.
#include "boot/Main.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "boot/ScriptFileLoader.h"
#include "net/SocketManager.h"
#include "package/AndroidZip.h"
#include "platform/Log.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "platform/lua/LuaClient.h"
#include "platform/lua/LuaHost.h"
#include "support/Files.h"
#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using gh::engine::Engine;
using Files = std::map<std::string, std::string>;

using gh::test::readFile;
using gh::test::writeFile;

// The bytes of a zip holding `files`, in name order.
std::string zipBytes(const Files& files) {
  std::vector<gh::test::ZipEntry> entries;
  for (const auto& [name, content] : files) entries.push_back({name, content});
  return gh::test::zipBytes(entries);
}

// ranMain starts false when the chunk loads and turns true only inside Main(), so a test can tell
// a script that was merely loaded from one whose entry point was called. onExternalInterface keeps
// its argument in a global for the same kind of check.
const char* kMainScript = "ranMain = false\nfunction Main() ranMain = true print('main ran') end\n"
                          "function onExternalInterface(s) lastMessage = s end\n";

// A tiny valid PNG (1 x 1, RGB).
std::string tinyPng() {
  static const unsigned char png[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
      0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18,
      0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // The length is passed because the data holds zero bytes. Built from the pointer alone, the
  // string would end after the first eight bytes.
  return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

// Fixture for one start-up. A test lays out the package with makePackage and the device's files
// under data, then calls boot, then steps frames. The files have to be in place before the first
// step, since start-up compares the versions and picks its scripts from them.
class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = root / "data";
    fs::create_directories(data);
    // The sink is shared by the whole process, so TearDown has to put it back with resetSink.
    gh::Log::setSink(nullptr);
  }
  void TearDown() override {
    // The engine goes first, before the worker, the script host and the activity that its
    // components were started with. The fixture's shared pointers still hold the components
    // themselves until a later boot or the fixture's end replaces them.
    engine.reset();
    SocketManager::reset();  // joins the worker the boot started
    gh::lua::LuaHost::closeMain();
    // Activity keeps the raw pointer that boot gave it, so it is cleared before the activity is
    // destroyed.
    gh::android::Activity::setCurrent(nullptr);
    activity.reset();
    ScriptFileLoader::Instance().reset();
    gh::Log::resetSink();
  }

  // The package: cfg, a script archive holding `archive`, and `extra` entries
  // under assets/.
  void makePackage(const std::string& cfg, const Files& archive, Files extra = {}) {
    // The version can appear twice. assets/cfg is a plain package entry that can be read without
    // unpacking anything, while a "cfg" inside `archive` is one more file for the unpack to write.
    Files entries;
    entries["assets/cfg"] = cfg;
    entries["assets/lua.zip"] = zipBytes(archive);
    for (auto& [name, content] : extra) entries["assets/" + name] = content;
    writeFile(root / "game.apk", zipBytes(entries));
  }

  // hasZip chooses the path: true compares versions and unpacks assets/lua.zip when they differ,
  // false reads the scripts in place from the package. Main is added last so that the text, bar
  // and picture objects it works on already exist.
  void boot(bool hasZip) {
    activity = std::make_unique<gh::android::Activity>((root / "game.apk").string());
    gh::android::Activity::setCurrent(activity.get());
    // The host gets its scripts through the process-wide loader, the same one that start-up fills
    // with search paths and hooks. That is why TearDown and restart reset it.
    gh::lua::LuaHost::openMain().setSource(ScriptFileLoader::scriptSource());
    engine = std::make_unique<Engine>();
    // The trailing slash is deliberate input: Main::DATA_PATH is expected without it.
    engine->persistentDataPath = data.string() + "/";
    text = engine->createObject("Canvas/Loading/Bg/Text").AddComponent<gh::engine::Text>();
    // Repeats in a row are dropped, so setting A, A, B records A, B and the tests don't depend on
    // how many frames a line stayed. The callback is in place before Main is added, so the first
    // status line is caught too.
    text->onChanged = [this](const std::string& line) {
      if (statuses.empty() || statuses.back() != line) statuses.push_back(line);
    };
    bar = engine->createObject("Canvas/Loading/Bg/Bar").AddComponent<gh::engine::Image>();
    raw = engine->createObject("Canvas/Loading/Effect/RawImage").AddComponent<gh::engine::RawImage>();
    main = engine->createObject("Main").AddComponent<Main>(hasZip);
  }

  // Steps frames, recording every status line, until start-up settles.
  void runUntilSettled() {
    // The limit is real time, while each step advances the engine by a fixed 0.02. Both Running
    // and Failed count as settled. FAIL only leaves this helper, not the calling test, so callers
    // check the phase themselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      engine->step(0.02);
      if (main->phase() == Main::Phase::Running || main->phase() == Main::Phase::Failed) return;
      // Gives work that runs outside the engine's frames some real time between two steps.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "start-up did not settle; status: " << text->text();
  }
  // Boots with the packaged version "v7" and the device's `local` version
  // (none when null) and expects a full unpack.
  void expectUnpack(const char* local) {
    makePackage("v7", {{"cfg", "v7"}, {"src/Lua/Main.lua", kMainScript}});
    if (local) writeFile(data / "cfg", local);
    // Nothing in the archive replaces this file, so its absence afterwards shows that the
    // directory was cleared and not just written over.
    writeFile(data / "src/Lua/server/old.lua", "-- removed before the unpack");
    boot(true);
    runUntilSettled();
    EXPECT_EQ(main->phase(), Main::Phase::Running);
    EXPECT_FALSE(fs::exists(data / "src/Lua/server"));
    EXPECT_EQ(readFile(data / "src/Lua/Main.lua"), kMainScript);
    EXPECT_EQ(readFile(data / "cfg"), "v7");
    // The marker stands for an unpack in progress or cut short, so a finished one must have
    // removed it.
    EXPECT_FALSE(fs::exists(data / Main::kUnpackMarker));
    EXPECT_TRUE(scriptGlobalTrue("ranMain"));
    // The unpack moves the status text and centres it. The position is the same after a failed
    // unpack.
    EXPECT_EQ(text->gameObject().localPosition, (gh::engine::Vector3{0, 64, 0}));
    EXPECT_EQ(text->alignment, gh::engine::TextAnchor::MiddleCenter);
  }
  // Ends this boot so that the test can boot again over the same data.
  void restart() {
    // Follows TearDown as far as the loader but keeps the files under root, which is the point of
    // a second boot. The activity stays until the next boot replaces it.
    engine.reset();
    SocketManager::reset();
    gh::lua::LuaHost::closeMain();
    ScriptFileLoader::Instance().reset();
    statuses.clear();
  }
  bool scriptGlobalTrue(const char* name) {
    // A global that isn't true makes the Lua assert fail, and doString reports that by throwing.
    // The test therefore ends with an exception and never sees false.
    gh::lua::LuaHost::main()->doString(std::string("assert(") + name + ")");
    return true;
  }

  // Members are initialised in declaration order, so this has to stay above root, which takes its
  // path.
  const gh::test::TempDir scratch;
  const fs::path root = scratch.path();
  fs::path data;
  std::unique_ptr<gh::android::Activity> activity;
  std::unique_ptr<Engine> engine;
  std::shared_ptr<gh::engine::Text> text;
  std::shared_ptr<gh::engine::Image> bar;
  std::shared_ptr<gh::engine::RawImage> raw;
  std::shared_ptr<Main> main;
  // The status lines of the current boot in order, without repeats in a row.
  std::vector<std::string> statuses;
};

// The archive's main script raises an error, so if it were unpacked over the good local one the
// start-up could not pass. The status list shows the same thing: no unpack line comes between the
// two start-up lines.
TEST_F(BootTest, EqualVersionSkipsTheUnpackAndRunsTheScripts) {
  makePackage("v7", {{"src/Lua/Main.lua", "error('the archive must not be unpacked')"}});
  writeFile(data / "cfg", "v7");
  writeFile(data / "src/Lua/Main.lua", kMainScript);
  // The server directory is cleared only as part of an unpack, so here it has to survive.
  writeFile(data / "src/Lua/server/keep.lua", "-- stays");
  boot(true);
  runUntilSettled();
  EXPECT_EQ(main->phase(), Main::Phase::Running);
  EXPECT_EQ(statuses, (std::vector<std::string>{"游戏初始化", "初始化游戏"}));
  EXPECT_TRUE(fs::exists(data / "src/Lua/server/keep.lua"));
  EXPECT_TRUE(main->gameObject().GetComponent<LuaClient>()->mainRan());
  EXPECT_EQ(engine->device.sleepTimeout, gh::engine::Device::kSleepNever);
  EXPECT_EQ(main->DATA_PATH, data.string());
  EXPECT_EQ(main->APK_PATH, "jar:file://" + (root / "game.apk").string() + "!/assets/");
}

// A byte order mark on either side must not count as a difference: EF BB BF 76 37 and 76 37 both
// decode to "v7". A comparison of raw bytes would unpack in the second and third case and run the
// archive's error script.
TEST_F(BootTest, VersionsCompareAsDecodedTextWhateverTheirByteOrderMarks) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string packaged, local;
  } cases[] = {{bom + "v7", bom + "v7"}, {bom + "v7", "v7"}, {"v7", bom + "v7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packaged + " / " + c.local);
    makePackage(c.packaged, {{"src/Lua/Main.lua", "error('the archive must not be unpacked')"}});
    writeFile(data / "cfg", c.local);
    writeFile(data / "src/Lua/Main.lua", kMainScript);
    boot(true);
    runUntilSettled();
    EXPECT_EQ(main->phase(), Main::Phase::Running);
    EXPECT_EQ(statuses, (std::vector<std::string>{"游戏初始化", "初始化游戏"}));
    // All cases share one data directory and one process-wide loader, so each has to end its boot
    // before the next one starts.
    restart();
  }
}

// Builds a tree that is hard to delete: links to a file and a directory outside it, read-only
// files and a subdirectory without any permissions. Deleting it must neither follow the links nor
// change the mode of what they point to.
TEST_F(BootTest, ServerScriptsGoWithoutTouchingWhatTheirLinksPointTo) {
  writeFile(root / "outside/keep.lua", "keep");
  writeFile(root / "outside.lua", "keep");
  const fs::path server = data / "src/Lua/server";
  writeFile(server / "sub/old.lua", "old");
  fs::create_directory_symlink(root / "outside", server / "sub/dir-link");
  fs::create_symlink(root / "outside.lua", server / "file-link");
  const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // The modes are set before the subdirectory is closed, because sub/old.lua could no longer be
  // reached through it afterwards.
  for (const fs::path& p : {root / "outside/keep.lua", root / "outside.lua", server / "sub/old.lua"})
    fs::permissions(p, readOnly, fs::perm_options::replace);
  // With no permissions the directory can't be listed by an ordinary user, so the removal has to
  // open it up first. Doing the same through a link would change the target's mode, which the
  // checks below would notice.
  fs::permissions(server / "sub", fs::perms::none, fs::perm_options::replace);
  makePackage("v7", {{"cfg", "v7"}, {"src/Lua/Main.lua", kMainScript}});
  boot(true);
  runUntilSettled();
  EXPECT_EQ(main->phase(), Main::Phase::Running);
  // symlink_status looks at the entry itself, so a link left behind would count as existing even
  // if its target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(server)));
  for (const fs::path& p : {root / "outside/keep.lua", root / "outside.lua"}) {
    EXPECT_EQ(readFile(p), "keep");
    EXPECT_EQ(fs::status(p).permissions(), readOnly) << p;
  }

  // A server directory that is itself a link goes as a link.
  restart();
  fs::create_directory_symlink(root / "outside", server);
  // The first boot left "v7" here, which would match the package and skip the unpack. An older
  // version forces the removal to run again.
  writeFile(data / "cfg", "v6");
  boot(true);
  runUntilSettled();
  EXPECT_FALSE(fs::exists(fs::symlink_status(server)));
  EXPECT_EQ(readFile(root / "outside/keep.lua"), "keep");
}

// Boots with the packaged version "v7" and the device's `local` version
// (none when null) and expects a full unpack.
TEST_F(BootTest, VersionDifferingByALineBreakUnpacksTheArchive) { expectUnpack("v7\n"); }

// With no cfg on the device there is nothing to match, and that counts as a different version.
TEST_F(BootTest, MissingLocalVersionUnpacksTheArchive) { expectUnpack(nullptr); }

TEST_F(BootTest, UnpackProgressMovesTheBarAndTheStatusLine) {
  Files archive{{"src/Lua/Main.lua", kMainScript}};
  // The archive starts with one entry, so the loop adds 119 modules, m1001 to m1119. Four-digit
  // numbers keep name order and number order the same.
  for (int i = 1; archive.size() < 120; ++i) archive["src/Lua/m" + std::to_string(1000 + i) + ".lua"] = "return 1";
  makePackage("v2", archive);
  boot(true);
  runUntilSettled();
  ASSERT_EQ(main->phase(), Main::Phase::Running);
  // Waits come before entries 1, 51 and 101: 1/120 stays below 1 %.
  const std::vector<std::string> expected{"游戏初始化", "解压资源包中,不耗流量...", "资源包解压：42%,不消耗流量...",
                                          "资源包解压：84%,不消耗流量...", "初始化游戏"};
  // Percentages are cut, not rounded up: 51/120 is 42.5 % and shows as 42, 101/120 is about 84.2 %
  // and shows as 84.
  EXPECT_EQ(statuses, expected);
  // The bar keeps the value of the last wait, before entry 101, and isn't pushed to 1 when the
  // unpack ends.
  EXPECT_FLOAT_EQ(bar->fillAmount(), 101.0f / 120.0f);
}

TEST_F(BootTest, FailedUnpackShowsTheErrorAndStops) {
  // Relative to the data directory this entry would land in root. It also sorts before "src/", so
  // the unpack meets it first.
  makePackage("v2", {{"../escape.lua", "return 1"}, {"src/Lua/Main.lua", kMainScript}});
  boot(true);
  runUntilSettled();
  EXPECT_EQ(main->phase(), Main::Phase::Failed);
  // rfind with position 0 can only match at the start, so this is a prefix test. The next check
  // makes sure that a reason follows the prefix.
  EXPECT_EQ(text->text().rfind("请检查存储空间，解压资源错误：", 0), 0u) << text->text();
  EXPECT_GT(text->text().size(), std::string("请检查存储空间，解压资源错误：").size());
  EXPECT_EQ(text->gameObject().localPosition, (gh::engine::Vector3{0, 64, 0}));
  EXPECT_FALSE(fs::exists(root / "escape.lua"));
  // The script client is added only once the scripts are ready, so a failed start-up has none.
  EXPECT_EQ(main->gameObject().GetComponent<LuaClient>(), nullptr);
}

TEST_F(BootTest, UnpackThatFailedLeavesNoMatchingCfgAndIsDoneAgain) {
  // "cfg" comes before the bad entry in stored order, yet it is written only
  // after every other entry, so the failed unpack leaves none.
  makePackage("v3", {{"cfg", "v3"}, {"zz/../../escape.lua", "return 1"}, {"src/Lua/Main.lua", kMainScript}});
  boot(true);
  runUntilSettled();
  ASSERT_EQ(main->phase(), Main::Phase::Failed);
  EXPECT_FALSE(fs::exists(data / "cfg"));
  // The marker outlives the failure and tells the next start that the directory holds only part of
  // an unpack.
  EXPECT_TRUE(fs::exists(data / Main::kUnpackMarker));

  restart();
  // Same version, now with a sound archive. The second boot has to unpack because the first one
  // left no cfg and its marker is still there.
  makePackage("v3", {{"cfg", "v3"}, {"src/Lua/Main.lua", kMainScript}});
  boot(true);
  runUntilSettled();
  EXPECT_EQ(main->phase(), Main::Phase::Running);
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "解压资源包中,不耗流量..."), statuses.end());
  EXPECT_FALSE(fs::exists(data / Main::kUnpackMarker));
}

TEST_F(BootTest, PackageEntriesThatLieFailWithWhatIsWrong) {
  {
    SCOPED_TRACE("a script archive that claims 2 GiB");
    makePackage("v7", {{"cfg", "v7"}, {"src/Lua/Main.lua", kMainScript}});
    // 0x7ffffff0 is 2147483632, the number that the message has to quote. The claim must end in a
    // reported failure, not in a buffer of that size.
    gh::test::patchZipEntry(root / "game.apk", "assets/lua.zip", gh::test::ZipField::Size, 0x7ffffff0);
    boot(true);
    runUntilSettled();
    EXPECT_EQ(main->phase(), Main::Phase::Failed);
    EXPECT_EQ(text->text().rfind("请检查存储空间，解压资源错误：Cannot read entry assets/lua.zip", 0), 0u) << text->text();
    EXPECT_NE(text->text().find("it claims 2147483632 bytes"), std::string::npos) << text->text();
    EXPECT_FALSE(fs::exists(data / "src/Lua/Main.lua"));
    restart();
  }
  {
    SCOPED_TRACE("a packaged main script with a bad checksum");
    gh::LogCapture log;
    makePackage("v7", {}, {{"src/Lua/Main.lua", kMainScript}});
    gh::test::patchZipEntry(root / "game.apk", "assets/src/Lua/Main.lua", gh::test::ZipField::Crc, 0x12345678);
    boot(false);
    // One step is enough: without an archive to unpack, start-up reaches its final phase within
    // the start call.
    engine->step(0.02);
    EXPECT_EQ(main->phase(), Main::Phase::Failed);
    EXPECT_TRUE(log.contains("assets/src/Lua/Main.lua of the package: its data is damaged"));
    // The damaged script was not run, so ranMain isn't true and the assert throws.
    EXPECT_THROW(gh::lua::LuaHost::main()->doString("assert(ranMain)"), std::exception);
  }
}

TEST_F(BootTest, UnpackMarkerThatCannotBeWrittenFailsBeforeAnythingIsTouched) {
  makePackage("v7", {{"cfg", "v7"}, {"src/Lua/Main.lua", kMainScript}});
  writeFile(data / "src/Lua/server/old.lua", "-- stays");
  fs::create_directories(data / Main::kUnpackMarker);  // nothing can write a file there
  gh::LogCapture log;
  boot(true);
  runUntilSettled();
  EXPECT_EQ(main->phase(), Main::Phase::Failed);
  // The reason carries the full marker path. Only the start is compared, so more detail may follow
  // it.
  const std::string shown = "请检查存储空间，解压资源错误：cannot mark the unpack at " + (data / Main::kUnpackMarker).string();
  EXPECT_EQ(text->text().rfind(shown, 0), 0u) << text->text();
  EXPECT_TRUE(log.contains(gh::LogType::Error, "cannot mark the unpack at"));
  // The marker is written before the server directory is cleared, so failing here leaves the
  // former scripts as they were.
  EXPECT_TRUE(fs::exists(data / "src/Lua/server/old.lua"));
  EXPECT_FALSE(fs::exists(data / "src/Lua/Main.lua"));
  EXPECT_FALSE(fs::exists(data / "cfg"));
}

TEST_F(BootTest, ReadInPlaceCopiesTheVersionAndServesScriptsFromBothPlaces) {
  makePackage("packaged-version", {}, {{"src/Lua/Main.lua", kMainScript}, {"src/Lua/packaged.lua", "return 'pkg'"}});
  // The old text has 33 characters and the new one 16, so a write that didn't cut the file would
  // leave a tail behind the new version.
  writeFile(data / "cfg", "a much longer former version text");
  writeFile(data / "src/Lua/local.lua", "abc");
  boot(false);
  engine->step(0.02);
  EXPECT_EQ(main->phase(), Main::Phase::Running);  // reached within the start call
  EXPECT_EQ(readFile(data / "cfg"), "packaged-version");
  EXPECT_TRUE(scriptGlobalTrue("ranMain"));

  ScriptFileLoader& loader = ScriptFileLoader::Instance();
  // Start-up installed this hook. It answers for the package and the data directory alike, and
  // says no to an empty path.
  ASSERT_TRUE(loader.ExistsFileProxy);
  EXPECT_FALSE(loader.ExistsFileProxy(""));
  EXPECT_TRUE(loader.ExistsFileProxy("src/Lua/packaged.lua"));
  EXPECT_TRUE(loader.ExistsFileProxy("src/Lua/local.lua"));
  EXPECT_FALSE(loader.ExistsFileProxy("src/Lua/nowhere.lua"));

  // Starts at a value no read gives, so the check below proves that the hook set it.
  int32_t size = -1;
  auto local = loader.ReadFileProxy("src/Lua/local.lua", size);
  ASSERT_TRUE(local);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(local->Length(), 3);
  EXPECT_EQ(local->Position(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(local->base()), 3), "abc");
  auto packaged = loader.ReadFileProxy("src/Lua/packaged.lua", size);
  ASSERT_TRUE(packaged);
  // "return 'pkg'" is 12 bytes long.
  EXPECT_EQ(size, 12);
  // The second call freed the first stream's region: it reads as closed.
  uint8_t byte = 0;
  EXPECT_FALSE(local->isOpen());
  EXPECT_THROW(local->Read(&byte, 0, 1), std::exception);
  // It works the other way round too: a read from the data directory closes the stream of the
  // packaged script. A caller has to copy what it needs before the next read.
  auto again = loader.ReadFileProxy("src/Lua/local.lua", size);
  EXPECT_FALSE(packaged->isOpen());
  size = -1;
  EXPECT_EQ(loader.ReadFileProxy("src/Lua/nowhere.lua", size), nullptr);
  EXPECT_EQ(size, 0);
  // Takes the whole route: require asks the host's script source, which asks the loader, whose
  // search paths and hooks find the file in the package.
  gh::lua::LuaHost::main()->doString("assert(require('packaged') == 'pkg')");
}

TEST_F(BootTest, PictureFromTheDataDirectoryShowsBeforeSetup) {
  makePackage("v1", {}, {{"src/Lua/Main.lua", kMainScript}});
  writeFile(data / "bg.png", tinyPng());
  boot(false);
  engine->step(0.02);
  // A file on the device is read directly, so the texture is there after a single step.
  ASSERT_TRUE(raw->texture);  // shown within the start call
  EXPECT_EQ(raw->texture->width(), 1);
  EXPECT_EQ(raw->width, 1);
  EXPECT_EQ(raw->color, (gh::engine::Color{1, 1, 1, 1}));
}

TEST_F(BootTest, PictureOnlyInThePackageShowsAfterItsRequest) {
  makePackage("v1", {}, {{"src/Lua/Main.lua", kMainScript}, {"bg.png", tinyPng()}});
  boot(false);
  engine->step(0.02);
  // A picture in the package has to be requested first, so one step is not enough and the test
  // steps on until it arrives or ten seconds have passed.
  EXPECT_FALSE(raw->texture);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!raw->texture && std::chrono::steady_clock::now() < deadline) engine->step(0.02);
  ASSERT_TRUE(raw->texture);
  EXPECT_EQ(raw->texture->height(), 1);
}

TEST_F(BootTest, MissingPictureIsLoggedAndStartUpGoesOn) {
  // Created before boot so that no message of the start-up is missed.
  gh::LogCapture log;
  makePackage("v1", {}, {{"src/Lua/Main.lua", kMainScript}});
  boot(false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!log.contains("找不到 bg.png ") && std::chrono::steady_clock::now() < deadline) engine->step(0.02);
  EXPECT_TRUE(log.contains(gh::LogType::Log, "找不到 bg.png "));
  // The picture is optional: its absence is logged at the plain level and does not keep the
  // scripts from running.
  EXPECT_EQ(main->phase(), Main::Phase::Running);
  EXPECT_GE(engine->unloadUnusedAssetsCalls, 1);
}

TEST_F(BootTest, ExternalInterfaceReachesTheScripts) {
  makePackage("v1", {}, {{"src/Lua/Main.lua", kMainScript}});
  boot(false);
  engine->step(0.02);
  // The JSON text has to reach the script's onExternalInterface unchanged, quotes included. The
  // global it sets is compared on the next line.
  main->onExternalInterface("{\"pay\":1}");
  gh::lua::LuaHost::main()->doString("assert(lastMessage == '{\"pay\":1}')");
}

}  // namespace
