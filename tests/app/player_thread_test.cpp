// The player end to end: gamehost run on the demo package and on packages
// made here, as a child process, looking at its output, exit status and the
// data directory it leaves behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ChildProcess.h"
#include "net/EchoServer.h"
#include "net/http/NginxServer.h"
#include "net/http/RawHttpServer.h"
#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using gh::test::runGamehost;
using gh::test::TempDir;
using gh::test::ZipEntry;

// A plain substring search: the expected texts may start and end anywhere in a line, and the order
// in which they appear in the output is not checked.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A package whose lua.zip holds `archive` (plus cfg `version`) and whose
// assets/ hold the `extra` entries.
std::string makePackage(const TempDir& dir, const std::string& version, std::vector<ZipEntry> archive,
                        std::vector<ZipEntry> extra = {}) {
  // `archive` is a copy, so the caller's list stays as it was. The version ends up in two places,
  // as cfg inside lua.zip and as assets/cfg beside it.
  archive.insert(archive.begin(), ZipEntry{"cfg", version});
  gh::test::writeZip(dir / "lua.zip", archive);
  // lua.zip has to be complete on disk by now, since its bytes are read back and stored as one
  // entry of the outer zip. Both file names are fixed, so use a directory for one package only.
  std::vector<ZipEntry> entries{{"assets/cfg", version}, {"assets/lua.zip", gh::test::readFile(dir / "lua.zip")}};
  for (auto& e : extra) entries.push_back({"assets/" + e.name, e.content});
  gh::test::writeZip(dir / "game.apk", entries);
  return dir / "game.apk";
}

// It quits by itself, so a run that starts properly ends without outside help, and the printed
// text shows that this script is the one that ran.
const char* const kQuittingMain = "function Main() print('custom main ran') Application.Quit() end";

// The demo's socket step must not find a stray server: a port nobody listens on.
const std::vector<std::string> kDemoEnv{"DEMO_ECHO_PORT=1", "DEMO_DOWNLOAD_URL="};

TEST(Player, DemoBootsUnpacksOnceAndShowsTheLoadingScreen) {
  TempDir dir;
  // Both runs below share this directory. What the first one leaves in it is what lets the second
  // skip the unpacking.
  const std::string data = dir / "data";
  const std::string ui = dir / "ui.json";
  // No time limit is given here: the run ends when the demo has gone through its steps and quits.
  auto first = runGamehost({"run", "--data", data, "--fps", "0", "--dump-ui", ui}, kDemoEnv);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_TRUE(contains(first.output, "[Info] --------->Start")) << first.output;
  EXPECT_TRUE(contains(first.output, "解压资源包中,不耗流量...")) << first.output;
  EXPECT_TRUE(contains(first.output, "[Loading] [")) << first.output;
  EXPECT_TRUE(contains(first.output, "[Info] demo: the scripts are running")) << first.output;
  EXPECT_TRUE(contains(first.output, "demo: compressed module loaded through the hook (demo_tips)")) << first.output;
  // The quoted text is 29 characters long, so the size confirms that the appended part reached the
  // file as well.
  EXPECT_TRUE(contains(first.output, "holds \"written by the demo, appended\" (29 bytes")) << first.output;
  EXPECT_TRUE(contains(first.output, "demo: decoded sample.bundle off the main thread: texture 8x8 (format 4), "
                                     "dictionaries {m_Name, value} {m_Name, value}"))
      << first.output;
  EXPECT_TRUE(contains(first.output, "demo: the engine loaded sample.bundle: demo_picture (class 28")) << first.output;
  EXPECT_TRUE(contains(first.output, "demo: all steps done, quitting")) << first.output;
  EXPECT_TRUE(fs::exists(fs::path(data) / "sample.bundle")) << "the engine's copy of the packaged bundle";
  // The scripts and the cfg must be in the data directory after the first run, because the second
  // start depends on that unpacked state.
  EXPECT_TRUE(fs::exists(fs::path(data) / "src/Lua/Main.lua"));
  EXPECT_TRUE(fs::exists(fs::path(data) / "cfg"));

  const auto widgets = nlohmann::json::parse(gh::test::readFile(ui));
  // The dump is a flat list of widgets, indexed here by path. If two widgets had the same path,
  // the later one would replace the earlier.
  std::map<std::string, nlohmann::json> byPath;
  for (const auto& w : widgets) byPath[w["path"].get<std::string>()] = w;
  // This has to be checked before the lookups below: operator[] on the map would quietly insert an
  // empty value for a missing path and hide the real cause, which the dump printed here shows.
  ASSERT_TRUE(byPath.count("Canvas/Loading/Bg/Text")) << widgets.dump();
  EXPECT_EQ(byPath["Canvas/Loading/Bg/Text"]["text"], "初始化游戏");
  EXPECT_EQ(byPath["Canvas/Loading/Bg/Text"]["localPosition"], nlohmann::json({0.0, 64.0, 0.0}));
  // Only a bar above zero is expected, as the exact fill depends on how far loading had come when
  // the dump was taken.
  EXPECT_GT(byPath["Canvas/Loading/Bg/Bar"]["fillAmount"].get<double>(), 0.0);
  // The loading picture is not checked here: its request may still be on its
  // way when the demo quits (the boot tests cover it).
  EXPECT_TRUE(byPath.count("Canvas/Loading/Effect/RawImage")) << widgets.dump();

  auto second = runGamehost({"run", "--data", data, "--fps", "0"}, kDemoEnv);
  ASSERT_EQ(second.exitCode, 0) << second.output;
  // This is a shorter piece of the unpacking message found in the first run. Its absence, together
  // with the scripts running, shows that the existing files were used.
  EXPECT_FALSE(contains(second.output, "解压资源包中")) << second.output;
  EXPECT_TRUE(contains(second.output, "[Info] demo: the scripts are running")) << second.output;
}

TEST(Player, DemoTalksToTheEchoServerAndDownloads) {
  // Port 0 lets the system choose a free port, so tests running side by side do not collide; the
  // number handed to the demo is read back from the started server.
  gh::EchoServer server(gh::EchoServer::Options{.port = 0});
  server.start();
  gh::test::NginxServer nginx;
  // The payload is 28 bytes, the size expected in the demo's report further down.
  gh::test::writeFile(nginx.root() + "/served.txt", "payload of the demo download");
  TempDir dir;
  // TMPDIR points into the test's own directory, so the downloaded file lands where the last check
  // reads it and is not left in the machine's temporary directory.
  auto run = runGamehost({"run", "--data", dir / "data", "--fps", "0", "--seconds", "30"},
                         {"DEMO_ECHO_PORT=" + std::to_string(server.port()),
                          "DEMO_DOWNLOAD_URL=" + nginx.url("/served.txt"), "TMPDIR=" + dir.path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "demo: the server answered 20 bytes, type 0: hello from the demo")) << run.output;
  // Counting on the server side as well proves that the answer came from this server, and that
  // exactly one frame was sent.
  EXPECT_EQ(server.framesAnswered(), 1u);
  // Progress is sampled once a frame, so a small file may complete between two reports.
  EXPECT_TRUE(contains(run.output, "demo: downloaded " + nginx.url("/served.txt"))) << run.output;
  EXPECT_TRUE(contains(run.output, "(28 bytes)")) << run.output;
  // The demo's report gives only the address and the size; reading the file back checks the
  // content itself.
  EXPECT_EQ(gh::test::readFile(dir / "gamehost-demo-download"), "payload of the demo download");
}

TEST(Player, RunEndingDuringADownloadLeavesItUnfinished) {
  // The server takes the request but never replies, so the download cannot finish before the run
  // is interrupted, however fast or slow the machine is.
  gh::test::RawHttpServer silent([](const gh::test::RawHttpServer::Request&) {
    gh::test::RawHttpServer::Reply reply;
    reply.neverAnswer = true;
    return reply;
  });
  TempDir dir;
  // The demo starts its download in the same call as the socket step, whose
  // failure it reports on a later frame; from then on the download runs, so
  // the run is ended (Ctrl-C) there.
  auto run = runGamehost({"run", "--data", dir / "data", "--fps", "0"},
                         {"DEMO_ECHO_PORT=1", "DEMO_DOWNLOAD_URL=" + silent.url("/never"), "TMPDIR=" + dir.path().string()},
                         [](const std::string& out) { return contains(out, "demo: no echo server on 127.0.0.1:1"); },
                         std::chrono::seconds(60), SIGINT);
  // An interrupt counts as an orderly end: the player has to handle SIGINT and exit with 0 instead
  // of being killed by it.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "[Info] leaving the running download unfinished")) << run.output;
}

TEST(Player, DemoRunsInPlaceWithoutUnpacking) {
  TempDir dir;
  auto run = runGamehost({"run", "--no-zip", "--data", dir / "data", "--fps", "0"}, kDemoEnv);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "[Info] demo: the scripts are running")) << run.output;
  // With --no-zip the scripts are read straight from the package. An src folder in the data
  // directory would mean that something was unpacked after all.
  EXPECT_FALSE(fs::exists(fs::path(dir / "data") / "src"));
}

TEST(Player, ExternalMessageReachesTheScripts) {
  TempDir dir;
  auto run = runGamehost({"run", "--data", dir / "data", "--fps", "0", "--seconds", "30", "--external", "{\"a\":1}"},
                         kDemoEnv);
  // The JSON has to arrive character for character, so the expected line repeats the argument
  // exactly as it was given.
  EXPECT_TRUE(contains(run.output, "demo: message from the Android side: {\"a\":1}")) << run.output;
}

TEST(Player, DemoObjectsComeAliveAndChatEventsReachTheScripts) {
  TempDir dir;
  // Two forms of --chat-event are used: a bare name for an event without arguments, and a name
  // followed by a JSON array holding them. The option may be repeated.
  auto run = runGamehost({"run", "--data", dir / "data", "--fps", "0", "--seconds", "30", "--chat-event", "OnLogout",
                          "--chat-event", "OnStartSendAudioMessage [7, 0, \"hi\", \"/a.amr\", 3]"},
                         kDemoEnv);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Neighbouring literals join into one, so the text about the chat message is a single expected
  // line. A failure prints the line that was not found, then the whole output.
  for (const char* line : {"demo: the demo counter object's script table counted 30 frames",
                           "demo: the spinner turned on (Rotate, 100 degrees a second)",
                           "demo: chat message AwUxMDA4Ngbml4XkuroKAAN0LTc= (20 bytes) read back: channel 3, "
                           "\xE6\x97\x85\xE4\xBA\xBA from 10086, vip 10, team t-7, error false",
                           "demo: chat event: logged out", "demo: chat event: audio message 7 started (hi, 3 s)"})
    EXPECT_TRUE(contains(run.output, line)) << line << "\n" << run.output;
  // The same event was accepted above without arguments. With one argument it is refused with exit
  // code 2, the code for a wrong command line.
  auto bad = runGamehost({"run", "--data", dir / "data", "--chat-event", "OnLogout [1]"}, kDemoEnv);
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(contains(bad.output, "gamehost run: --chat-event OnLogout: takes 0 arguments, got 1")) << bad.output;
}

TEST(Player, FailedStartUpsExitWithAReason) {
  // One start-up to try. `package` builds the package in the directory it is given and returns its
  // path, `flags` are added to the common arguments, and `reason` is a piece of text the output
  // must contain.
  struct Case {
    const char* name;
    // A function and not a finished path, because each case gets a new temporary directory that
    // exists only once the loop reaches it.
    std::function<std::string(const TempDir&)> package;
    std::vector<std::string> flags;
    int exitCode;
    const char* reason;
  };
  // Exit code 2 means the command line, the package or the data directory was refused before the
  // boot. Code 1 means the boot failed or the UI dump could not be written at the end. A failed
  // screenshot at exit is reported but leaves the code at 0.
  const std::vector<Case> cases{
      {"missing package", [](const TempDir& d) { return d / "nothing.apk"; }, {}, 2, "no package file at"},
      {"not a zip",
       [](const TempDir& d) {
         // The file exists and has the right name, so it gets past the check of the case before
         // and fails on its content.
         gh::test::writeFile(d / "game.apk", "this is no zip");
         return d / "game.apk";
       },
       {},
       2,
       "game.apk is not a zip file"},
      {"zipped from inside the package folder",
       [](const TempDir& d) {
         // A valid zip with the right files, but lacking the leading assets/ folder, as happens
         // when the contents of the package folder are zipped instead of the folder.
         gh::test::writeZip(d / "game.apk", {{"cfg", "v1"}, {"src/Lua/Main.lua", kQuittingMain}});
         return d / "game.apk";
       },
       {},
       2,
       "game.apk has no assets/ folder"},
      {"no main script",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/other.lua", "return 1"}}); },
       {},
       1,
       "start-up failed: script 'Main.lua' not found; the loader looked for "},
      {"main script at the root of lua.zip",
       [](const TempDir& d) { return makePackage(d, "v1", {{"Main.lua", kQuittingMain}}); },
       {},
       1,
       "/data/src/Lua/Main.lua, "},
      {"no main script when reading in place",
       [](const TempDir& d) {
         // Main.lua lies directly under assets/, which is none of the places searched. The
         // expected text lists those places in order, so changing the search order means changing
         // it here.
         gh::test::writeZip(d / "game.apk", {{"assets/cfg", "v1"}, {"assets/Main.lua", kQuittingMain}});
         return d / "game.apk";
       },
       {"--no-zip"},
       1,
       "looked for src/ToLua/Lua/Main.lua, src/Lua/Main.lua, Main, "},
      {"dump file in a missing directory",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--dump-ui", "/nonexistent-gamehost-dir/ui.json"},
       2,
       "--dump-ui /nonexistent-gamehost-dir/ui.json: the directory /nonexistent-gamehost-dir does not exist\n"},
      {"dump file that is a directory",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--dump-ui", "/"},
       2,
       "--dump-ui /: / is a directory\n"},
      {"dump file that cannot be created",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--dump-ui", "/proc/gamehost-ui.json"},
       2,
       "cannot write /proc/gamehost-ui.json: "},
      {"dump file that cannot be written at exit",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--dump-ui", "/dev/full"},
       1,
       "gamehost run: cannot write /dev/full\n"},
      {"screenshot in a missing directory",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--screenshot", "/nonexistent-gamehost-dir/shot.png"},
       2,
       "--screenshot /nonexistent-gamehost-dir/shot.png: the directory /nonexistent-gamehost-dir does not exist\n"},
      {"screenshots into a file",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--screenshot-every", "5", "/dev/null"},
       2,
       "--screenshot-every /dev/null: /dev/null is not a directory\n"},
      {"screenshots every 0 frames",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--screenshot-every", "0", "."},
       2,
       "--screenshot-every: N must be 1 or more"},
      {"screenshot that cannot be written at exit",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--screenshot", "/dev/full"},
       0,
       "gamehost run: cannot write /dev/full: No space left on device\n"},
      {"negative frame count",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--frames", "-1"},
       2,
       "--frames: must be a number, 0 or more (got -1)\n"},
      {"wait limit below a millisecond",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--wait-limit", "0.0001"},
       2,
       "--wait-limit: must be a number of seconds from 0.001 to 86400 (got 0.0001)\n"},
      {"wait limit too large for the clock",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--wait-limit", "1e300"},
       2,
       "--wait-limit: must be a number of seconds from 0.001 to 86400 (got 1e300)\n"},
      {"wait limit that is no number",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}}); },
       {"--wait-limit", "nan"},
       2,
       "--wait-limit: must be a number of seconds from 0.001 to 86400 (got nan)\n"},
      {"script error in Main",
       [](const TempDir& d) { return makePackage(d, "v1", {{"src/Lua/Main.lua", "function Main() error('boom') end"}}); },
       {},
       1,
       "start-up failed: the main script did not run"},
      {"data directory cannot be made",
       [](const TempDir& d) {
         // This takes the very path that the loop passes as --data, so no directory can be made
         // there.
         gh::test::writeFile(d / "data", "a file where the data directory should go");
         return makePackage(d, "v1", {{"src/Lua/Main.lua", kQuittingMain}});
       },
       {},
       2,
       "cannot create the data directory"},
      {"no cfg when reading in place",
       [](const TempDir& d) {
         // The main script is where reading in place looks for it, so the missing cfg is the only
         // thing left to fail on.
         gh::test::writeZip(d / "game.apk", {{"assets/src/Lua/Main.lua", kQuittingMain}});
         return d / "game.apk";
       },
       {"--no-zip"},
       1,
       "start-up failed: the package holds no cfg"},
  };
  for (const Case& c : cases) {
    // The checks are shared by all cases, so a failure needs the name of its case attached to tell
    // which one it was.
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args{"run", c.package(dir), "--data", dir / "data", "--fps", "0", "--seconds", "30"};
    // The case's flags go last, after the common arguments, so an option such as
    // --screenshot-every keeps its two values next to it.
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto run = runGamehost(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    // The exit code alone would not tell two failures with the same code apart; the text makes
    // sure that the run failed for the intended reason.
    EXPECT_TRUE(contains(run.output, c.reason)) << run.output;
    // A wrong command line or package stops the player before the boot starts.
    if (c.exitCode == 2) {
      // This is the line the scripts' start prints in a good run, as the first demo test checks.
      // Without it, nothing of the boot has begun.
      EXPECT_FALSE(contains(run.output, "--------->Start")) << run.output;
    }
  }
}

TEST(Player, ScriptsSeeTheDataPathWithoutATrailingSeparator) {
  TempDir dir;
  // The script prints the path between brackets, so a separator left at its end would show up just
  // before the closing one.
  const std::string package = makePackage(
      dir, "v1", {{"src/Lua/Main.lua", "function Main() print('data path [' .. Application.persistentDataPath .. ']') "
                                       "Application.Quit() end"}});
  const std::string data = dir / "data";
  // The same directory is given in two spellings, and both must print the first: "/x/data/" has to
  // come out as "[/x/data]". The second run starts on what the first one left there.
  for (const std::string& given : {data, data + "/"}) {
    SCOPED_TRACE(given);
    auto run = runGamehost({"run", package, "--data", given, "--fps", "0", "--seconds", "30"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "data path [" + data + "]")) << run.output;
  }
}

TEST(Player, UnpackKilledHalfWayIsDoneAgainOnTheNextStart) {
  TempDir dir;
  // With cfg added by makePackage the archive has 1502 entries. At 50 a frame that is 31 frames,
  // long enough at 20 frames a second for the kill to land in the middle.
  std::vector<ZipEntry> archive{{"src/Lua/Main.lua", kQuittingMain}};
  for (int i = 0; i < 1500; ++i) archive.push_back({"src/Lua/m" + std::to_string(i) + ".lua", "return 1"});
  const std::string package = makePackage(dir, "v3", archive);
  const std::string data = dir / "data";
  // 50 entries a frame at 20 frames a second: the unpack takes 1.5 s.
  auto killed = runGamehost({"run", package, "--data", data, "--fps", "20"}, {},
                            [](const std::string& out) { return contains(out, "资源包解压："); });
  // Unless the signal really ended the process, the unpack may have finished, and the second run
  // would then prove nothing about a half-filled directory.
  ASSERT_EQ(killed.signal, SIGKILL) << killed.output;

  // The same data directory is used again, now without a frame rate to slow it, as nothing has to
  // be caught half way any more.
  auto again = runGamehost({"run", package, "--data", data, "--fps", "0"});
  ASSERT_EQ(again.exitCode, 0) << again.output;
  // The unpacking message must come back: files left by an interrupted unpack must not be taken
  // for a finished one.
  EXPECT_TRUE(contains(again.output, "解压资源包中,不耗流量...")) << again.output;
  EXPECT_TRUE(contains(again.output, "custom main ran")) << again.output;
  // m1499.lua is the last entry of the archive, so its presence shows that the second unpack went
  // through to the end.
  EXPECT_TRUE(fs::exists(fs::path(data) / "src/Lua/m1499.lua"));
}

}  // namespace
