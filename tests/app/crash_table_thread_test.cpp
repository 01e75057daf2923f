// Every kind of script callback the host calls, made to raise: the player
// writes the error with its traceback to the log as an exception line, keeps
// running, and exits 0 when the script quits on a later frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ChildProcess.h"
#include "net/EchoServer.h"
#include "net/http/Ports.h"
#include "net/http/RawHttpServer.h"
#include "support/ZipFixture.h"

namespace {

using gh::test::TempDir;
using gh::test::ZipEntry;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// CRASH_CASE picks the callback that raises. `raise` raises once and asks
// for a package read whose completion quits: that completion comes on a
// later frame, so it shows the player went on after the failure.
const char* const kCrashMain = R"(
local case = os.getenv("CRASH_CASE")
local zip = GameObject.New("zip"):AddComponent(typeof(AndroidZip))
local raised = false
local function raise(where)
  if raised then return end
  raised = true
  zip:unzip("cfg", false, "", function()
    print("crash case: still running")
    Application.Quit()
  end)
  error("crash case " .. where)
end
local echo = tonumber(os.getenv("CRASH_ECHO_PORT"))
local refusing = tonumber(os.getenv("CRASH_REFUSING_PORT"))
local tmp = os.getenv("CRASH_DIR") .. "/download.bin"

local cases = {
  unzip = function()
    zip:unzip("cfg", false, "", function() raise("unzip completion") end)
  end,
  download = function()
    local d = GameObject.New("d"):AddComponent(typeof(WebDownload))
    d:Download("http://127.0.0.1:" .. refusing .. "/x", tmp, function() raise("download completion") end, nil, false)
  end,
  progress = function()
    local d = GameObject.New("d"):AddComponent(typeof(WebDownload))
    d:Download(os.getenv("CRASH_SILENT_URL"), tmp, nil, function() raise("download progress") end, false)
  end,
  connect = function()
    SocketManager.onConnect = function() raise("socket connect") end
    SocketManager.connect("127.0.0.1", echo)
  end,
  disconnect = function()
    SocketManager.onDisconnect = function() raise("socket disconnect") end
    SocketManager.connect("127.0.0.1", refusing)
  end,
  recv = function()
    local recv = {}
    SocketManager.setup(recv)
    SocketManager.onConnect = function()
      local buf = SocketManager.getBufSend()
      buf[1] = 0
      buf[2] = 65
      SocketManager.send(3)
    end
    SocketManager.onRecv = function() raise("socket recv") end
    SocketManager.connect("127.0.0.1", echo)
  end,
  loader = function()
    SocketManager.onDisconnect = function()
      ScriptFileLoader.Instance.LuaFileRaw = function(name) raise("loader hook") end
      require("anything")
    end
    SocketManager.connect("127.0.0.1", refusing)
  end,
  external = function()
    function onExternalInterface(json) raise("external interface") end
  end,
  decode = function()
    local misc = GameObject.New("m"):AddComponent(typeof(Misc))
    local bytes = SevenZip.Compression.LZMA.SevenZipHelper.Compress("not a bundle")
    misc:readBuffer(bytes, "tag", nil, false, 0, function() raise("decode completion") end)
  end,
}

function Main()
  cases[case]()
end
)";

TEST(Player, EveryScriptCallbackThatRaisesIsLoggedAndThePlayerGoesOn) {
  gh::EchoServer echo(gh::EchoServer::Options{.port = 0});
  echo.start();
  const gh::test::RefusingPort refusing;
  gh::test::RawHttpServer silent([](const gh::test::RawHttpServer::Request&) {
    gh::test::RawHttpServer::Reply reply;
    reply.neverAnswer = true;
    return reply;
  });
  struct Case {
    const char* name;
    const char* failed;  // the start of the exception line
    const char* where;
  };
  const std::vector<Case> cases{
      {"unzip", "AndroidZip.unzip: the completion callback failed:", "unzip completion"},
      {"download", "WebDownload: the completion callback failed:", "download completion"},
      {"progress", "WebDownload: the progress callback failed:", "download progress"},
      {"connect", "SocketManager.update: onConnect failed:", "socket connect"},
      {"disconnect", "SocketManager.update: onDisconnect failed:", "socket disconnect"},
      {"recv", "SocketManager.update: onRecv failed:", "socket recv"},
      {"loader", "SocketManager.update: onDisconnect failed:", "loader hook"},
      {"external", "onExternalInterface failed:", "external interface"},
      // Misc delivers from its frame tick without a guard of its own: the
      // engine's guard around the component's Update catches it.
      {"decode", "Misc.Update failed:", "decode completion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string version = "v1";
    gh::test::writeZip(dir / "lua.zip", {{"cfg", version}, {"src/Lua/Main.lua", kCrashMain}});
    gh::test::writeZip(dir / "game.apk",
                       {{"assets/cfg", version}, {"assets/lua.zip", gh::test::readFile(dir / "lua.zip")}});
    const auto run = gh::test::runGamehost(
        {"run", dir / "game.apk", "--data", dir / "data", "--fps", "0", "--seconds", "30", "--external", "{}"},
        {std::string("CRASH_CASE=") + c.name, "CRASH_ECHO_PORT=" + std::to_string(echo.port()),
         "CRASH_REFUSING_PORT=" + std::to_string(refusing.port()), "CRASH_SILENT_URL=" + silent.url("/never"),
         "CRASH_DIR=" + dir.path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const size_t line = run.output.find(std::string("[Exception] ") + c.failed);
    ASSERT_NE(line, std::string::npos) << run.output;
    const std::string rest = run.output.substr(line);
    // The message (a module error spans lines), then the script's traceback.
    EXPECT_TRUE(contains(rest.substr(0, rest.find("stack traceback:")), "crash case " + std::string(c.where)))
        << run.output;
    EXPECT_TRUE(contains(rest, "stack traceback:")) << run.output;
    EXPECT_TRUE(contains(rest, "[Info] crash case: still running")) << run.output;
  }
}

}  // namespace
