// WebDownload from Lua against a real nginx: a component that the script adds
// to a scene object, Download with Lua functions (or callback objects) as
// completion and progress, the arguments those receive, refusal, bad
// arguments, a destroyed component and a failing callback. Callbacks run in
// a frame tick on the main thread. Progress is watched against a scripted
// server that holds the body half-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "ScriptBindTest.h"
#include "net/WebDownload.h"
#include "net/http/DownloadRunner.h"
#include "support/Gate.h"
#include "net/http/NginxServer.h"
#include "net/http/RawHttpServer.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Bind.h"

namespace {

using gh::lua::ClassBuilder;
using gh::test::Gate;
using gh::test::NginxServer;
using gh::test::OpenAtExit;
using gh::test::RawHttpServer;
using gh::test::patternBytes;
using gh::test::readFile;
using gh::test::waitFor;
using gh::test::writeFile;

// Must stay larger than the 10'000 bytes that the progress test lets through first.
constexpr size_t kFileSize = 25'000;

// Set by SetUp and read by Fixture.onMain, whose lambda captures nothing and so needs it at
// namespace scope.
std::thread::id mainThread;

// Carries no data; it gives the static function onMain a class to be bound under.
struct Fixture {};

class DownloadBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  // One nginx serves the whole suite, so it is started once and the file it offers is put there
  // before the first test.
  static void SetUpTestSuite() {
    server_ = new NginxServer();
    server_->put("files/a.bin", patternBytes(kFileSize));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ScriptBindTest::SetUp();
    // The download state is static and outlives a test, so it is reset here and again in TearDown;
    // a leftover state other than idle would make the next Download refuse.
    WebDownload::reset();
    mainThread = std::this_thread::get_id();
    ClassBuilder<Fixture>(L(), "Fixture").staticFunction("onMain", [] {
      return std::this_thread::get_id() == mainThread;
    });
    lua_pushstring(L(), server_->url("").c_str());
    lua_setglobal(L(), "base");
    lua_pushstring(L(), dir_.path().c_str());
    lua_setglobal(L(), "dir");
    // obj and d are globals because later run calls are separate chunks and could not see locals.
    run("obj = GameObject.New('Download'); d = obj:AddComponent(typeof(WebDownload))");
  }
  void TearDown() override {
    // The references are dropped and collected while the Lua state still exists, before the base
    // class tears down.
    WebDownload::reset();
    run("obj, d = nil, nil collectgarbage()");
    ScriptBindTest::TearDown();
  }

  void step() { engine_.step(0.016); }
  bool isTrue(const std::string& expression) {
    // Overwrites the global r, so a test must not keep a result there across isTrue or stepUntil.
    run("r = " + expression);
    return global("r") == "true";
  }
  // Steps frames until the Lua expression is true.
  bool stepUntil(const std::string& expression) {
    return waitFor([&] {
      // Callbacks are delivered in a frame tick, so a frame has to run before each look at the
      // expression; waiting without stepping would never see one.
      step();
      return isTrue(expression);
    });
  }
  // Reads the state without running a frame, which lets a test wait for a finished download whose
  // callback has not been called yet.
  static int32_t state() { return WebDownload::statics().state.load(); }

  static NginxServer* server_;
  gh::engine::Engine engine_;
  gh::test::TempDir dir_;
};
NginxServer* DownloadBindTest::server_ = nullptr;

TEST_F(DownloadBindTest, ProgressAndCompletionReachLuaFunctionsOnTheMainThread) {
  // The body stops half-way until the scripts have seen it there.
  constexpr size_t kHalf = 10'000;
  const std::string body = patternBytes(kFileSize);
  const std::string length = "Content-Length: " + std::to_string(kFileSize);
  Gate halfway;
  RawHttpServer server([&](const RawHttpServer::Request& r) {
    // The header announces all 25'000 bytes while the first part of the body holds 10'000. The
    // probe gets the same header without the gate, so the total is known before the body stops.
    RawHttpServer::Reply reply = RawHttpServer::answer(r, "200 OK", {length}, body.substr(0, kHalf));
    if (r.method == "GET") {
      reply.beforeRest = [&] { halfway.wait(); };
      reply.rest = body.substr(kHalf);
    }
    return reply;
  });
  // Declared after the server and so destroyed before it: if an ASSERT returns early, the gate
  // opens and a reply still waiting there does not hold up the server's end.
  OpenAtExit openHalfway(halfway);
  lua_pushstring(L(), server.url("/a.bin").c_str());
  lua_setglobal(L(), "url");
  // The directory new does not exist yet, so the download has to make it. Both callbacks fold
  // their thread check into onMain with and, so a single call off the main thread leaves it false.
  run(R"(
    progress = {}
    onMain = true
    ok = d:Download(url, dir .. '/new/a.bin',
      function(err, size)
        onMain = onMain and Fixture.onMain()
        done = { err = err, size = size }
      end,
      function(loaded, total)
        onMain = onMain and Fixture.onMain()
        progress[#progress + 1] = { loaded, total }
      end, false)
  )");
  EXPECT_EQ(global("ok"), "true");
  // The gate opens only after a script has seen exactly 10'000, so the half-way report cannot be
  // missed however fast the transfer is.
  ASSERT_TRUE(stepUntil("#progress > 0 and progress[#progress][1] == " + std::to_string(kHalf)));
  halfway.open();
  ASSERT_TRUE(stepUntil("done ~= nil"));
  EXPECT_EQ(global("onMain"), "true");
  run("r = tostring(done.err) .. ',' .. type(done.size) .. ',' .. done.size");
  EXPECT_EQ(global("r"), "nil,number," + std::to_string(kFileSize));
  EXPECT_EQ(readFile(dir_.file("new/a.bin")), patternBytes(kFileSize));

  // Before the probe answers: (0, 0); then the bytes on disk against the
  // probed total, never going back.
  run(R"(
    local n, ordered, halfway, last = #progress, true, false, 0
    for _, p in ipairs(progress) do
      local loaded, total = p[1], p[2]
      if type(loaded) ~= 'number' or loaded < last then ordered = false end
      if total ~= 0 and total ~= )" + std::to_string(kFileSize) + R"( then ordered = false end
      if total == 0 and loaded ~= 0 then ordered = false end
      if total ~= 0 and loaded > 0 and loaded < total then halfway = true end
      last = loaded
    end
    r = tostring(n > 0) .. tostring(ordered) .. tostring(halfway)
  )");
  EXPECT_EQ(global("r"), "truetruetrue");
}

TEST_F(DownloadBindTest, FailureReachesACallbackObjectWithItsSelfTable) {
  // The destination already has content, which a failed download must leave as it was.
  writeFile(dir_.file("partial.bin"), "kept");
  // The callback object is made from a function and a table, and the table comes back as self
  // before err and size. An object made from nil stands for no progress callback.
  run(R"(
    local owner = { name = 'owner' }
    ok = d:Download(base .. '/files/missing.bin', dir .. '/partial.bin',
      System.Action_string_int(function(self, err, size) got = self.name .. '|' .. err .. '|' .. size end, owner),
      System.Action_int_int(nil), true)
  )");
  EXPECT_EQ(global("ok"), "true");
  ASSERT_TRUE(stepUntil("got ~= nil"));
  const std::string got = global("got");
  // The message names HEAD, so the failure comes from the probe and no body was requested. On
  // failure the size is -1.
  EXPECT_TRUE(got.starts_with("owner|HEAD " + server_->url("/files/missing.bin") + " failed: the server answered 404"))
      << got;
  EXPECT_TRUE(got.ends_with("|-1")) << got;
  EXPECT_EQ(readFile(dir_.file("partial.bin")), "kept");
}

// The result waits for a frame tick and blocks Download until then; the
// completion itself may start the next download.
TEST_F(DownloadBindTest, ResultWaitsForAFrameTickAndBlocksTheNextDownload) {
  gh::LogCapture capture;
  // The completion starts another download itself. That ok3 is true shows that the finished one no
  // longer blocks when its callback runs.
  run(R"(
    url = base .. '/files/a.bin'
    ok1 = d:Download(url, dir .. '/a.bin', function(err, size)
      done = size
      ok3 = d:Download(url, dir .. '/c.bin', function(e, s) done2 = s end, nil, true)
    end, nil, false)
  )");
  EXPECT_EQ(global("ok1"), "true");
  // No frame runs during this wait, so the result is complete but undelivered, and the Download
  // below is refused with false and a logged error.
  ASSERT_TRUE(waitFor([] { return state() == WebDownload::STATE_COMPLETE; }));
  run("ok2 = d:Download(url, dir .. '/b.bin', nil, nil, false)");
  EXPECT_EQ(global("ok2"), "false");
  EXPECT_TRUE(capture.contains(gh::LogType::Error, "[WebDownload loading ERROR:] WebDownload loading"));
  EXPECT_EQ(global("done"), "nil");
  // One frame is enough to deliver the waiting result and to start the download to c.bin.
  step();
  EXPECT_EQ(global("done"), std::to_string(kFileSize));
  EXPECT_EQ(global("ok3"), "true");
  ASSERT_TRUE(stepUntil("done2 ~= nil"));
  EXPECT_EQ(global("done2"), std::to_string(kFileSize));
  EXPECT_EQ(readFile(dir_.file("c.bin")), patternBytes(kFileSize));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("b.bin")));
}

TEST_F(DownloadBindTest, BadArgumentsAndADestroyedComponentAreScriptErrors) {
  run("url = base .. '/files/a.bin'");
  // The colon call passes d as argument 1, so the URL is 2, the path 3, the completion 4, the
  // progress 5 and the flag 6. Nil is accepted for the two callbacks, but the flag must be given.
  EXPECT_NE(errorOf("d:Download(url, dir .. '/a.bin', 'not a function', nil, false)")
                .find("bad argument #4 to 'Download' (System.Action_string_int expected, got string)"),
            std::string::npos);
  EXPECT_NE(errorOf("d:Download(url, dir .. '/a.bin', nil, nil)").find("bad argument #6 to 'Download'"),
            std::string::npos);
  EXPECT_NE(errorOf("d:Download(url, 7, nil, nil, false)").find("bad argument #3 to 'Download'"), std::string::npos);
  EXPECT_NE(errorOf("d.callback = nil").find("WebDownload"), std::string::npos);
  // None of the refused calls may have started anything.
  EXPECT_EQ(state(), WebDownload::STATE_IDLE);

  run("r = tostring(obj:GetComponent(typeof(WebDownload)) == d) .. tostring(d:Equals(nil))");
  EXPECT_EQ(global("r"), "truefalse");
  // Destroy takes effect at the end of the frame, hence the step. The script still holds d, which
  // then equals nil, prints as null and refuses Download.
  run("GameObject.Destroy(d)");
  step();
  run("r = tostring(d:Equals(nil)) .. ',' .. tostring(d)");
  EXPECT_EQ(global("r"), "true,null");
  EXPECT_NE(errorOf("d:Download(url, dir .. '/a.bin', nil, nil, false)").find("the WebDownload has been destroyed"),
            std::string::npos);
  EXPECT_EQ(state(), WebDownload::STATE_IDLE);
}

TEST_F(DownloadBindTest, FailingCallbackIsLoggedAndTheNextDownloadStarts) {
  gh::LogCapture capture;
  run(R"(
    ok1 = d:Download(base .. '/files/a.bin', dir .. '/a.bin', function() error('no room for the level') end,
                     nil, false)
  )");
  EXPECT_EQ(global("ok1"), "true");
  ASSERT_TRUE(waitFor([] { return state() == WebDownload::STATE_COMPLETE; }));
  // The error raised in Lua must not leave the frame tick; it is caught there and logged as an
  // exception.
  EXPECT_NO_THROW(step());
  EXPECT_TRUE(capture.contains(gh::LogType::Exception, "WebDownload: the completion callback failed:"));
  EXPECT_TRUE(capture.contains(gh::LogType::Exception, "no room for the level"));
  // The state returns to idle although the callback failed; otherwise the second Download would be
  // refused.
  EXPECT_EQ(state(), WebDownload::STATE_IDLE);
  run("ok2 = d:Download(base .. '/files/a.bin', dir .. '/b.bin', function(err, size) done = size end, nil, false)");
  EXPECT_EQ(global("ok2"), "true");
  ASSERT_TRUE(stepUntil("done ~= nil"));
  EXPECT_EQ(global("done"), std::to_string(kFileSize));
}

}  // namespace
