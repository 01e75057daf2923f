// SocketManager driven from Lua against the host's echo server on 127.0.0.1:
// the script fills getBufSend, sends, pumps update and reads each frame from
// its table in onRecv.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ScriptBindTest.h"
#include "net/EchoServer.h"
#include "net/SocketManager.h"
#include "net/ResolverGuard.h"
#include "net/socket_test_peer.h"
#include "net/socket_test_worker.h"

namespace {

using socket_test::waitUntil;
using namespace std::chrono_literals;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SocketBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  void SetUp() override {
    ScriptBindTest::SetUp();
    SocketManager::reset();
    SocketManager::state().probeHost = socket_test::kNumericProbeHost;
    resolver_guard::takeNamesLookedUp();
    descriptorsBefore_ = socket_test::openDescriptorCount();
    server_ = std::make_unique<gh::EchoServer>(gh::EchoServer::Options{.port = 0});
    server_->start();
    lua_pushinteger(L(), server_->port());
    lua_setglobal(L(), "port");
    // The script's side: a receive table, the reports it saw, and a helper
    // that stages bytes into bufSend and sends them as one frame.
    run(R"(
      recv = {}
      connects, disconnects, got = 0, 0, {}
      function sendBytes(bytes)
        local buf = SocketManager.getBufSend()
        for i, b in ipairs(bytes) do buf[i] = b end
        SocketManager.send(#bytes + 1)
      end
      function frameText(count)
        local parts = {}
        for i = 1, count do parts[i] = recv[i] end
        return table.concat(parts, ',')
      end
      SocketManager.setup(recv)
      SocketManager.onConnect = function() connects = connects + 1 end
      SocketManager.onDisconnect = function() disconnects = disconnects + 1 end
      SocketManager.onRecv = function(count) got[#got + 1] = frameText(count) end
      SocketManager.init()
    )");
  }

  void TearDown() override {
    // Before the state closes: SocketManager holds callbacks made in it.
    socket_test::stopWorkerWithin(10s);
    SocketManager::reset();
    server_.reset();
    EXPECT_EQ(resolver_guard::takeNamesLookedUp(), std::vector<std::string>{}) << "a test waited for the resolver";
    EXPECT_EQ(socket_test::openDescriptorCount(), descriptorsBefore_) << "a descriptor was leaked";
    ScriptBindTest::TearDown();
  }

  // The value of a Lua expression, as tostring gives it.
  std::string eval(const std::string& expression) {
    run("result = " + expression);
    return global("result");
  }

  // Runs SocketManager.update from the script, like the fixed tick, until
  // the Lua condition holds.
  bool pumpUntil(const std::string& condition, std::chrono::milliseconds timeout = 5s) {
    // Each round runs one update and then evaluates the condition, so a callback's effect is seen
    // in the same round.
    return waitUntil([&] {
      run("SocketManager.update() done = " + condition);
      return global("done") == "true";
    }, timeout);
  }

  void connect() {
    run("SocketManager.connect('127.0.0.1', port)");
    ASSERT_TRUE(pumpUntil("connects == 1")) << "onConnect was not called";
  }

  gh::LogCapture log_;
  std::unique_ptr<gh::EchoServer> server_;

 private:
  int descriptorsBefore_ = 0;
};

// For the first frame sendBytes stages four bytes and calls send(5); the echo then arrives with a
// count of 4. frameText copies the entries into a string at once, since the next frame overwrites
// recv.
TEST_F(SocketBindTest, OnRecvReadsEachEchoedFrameFromTheTable) {
  connect();
  run(R"(
    sendBytes({ 0, 7, 8, 9 })
    sendBytes({ 0, 200 })
  )");
  ASSERT_TRUE(pumpUntil("#got == 2"));
  EXPECT_EQ(eval("got[1]"), "0,7,8,9") << "bufSend[1..N-1] comes back in recv[1..N-1]";
  EXPECT_EQ(eval("got[2]"), "0,200");
  EXPECT_EQ(eval("recv[3]"), "8") << "entries above a shorter frame stay";
  // getBufSend must give the same object on repeated calls, since sendBytes fetches it anew for
  // each frame.
  EXPECT_EQ(eval("SocketManager.getBufSend() == SocketManager.getBufSend()"), "true");
  EXPECT_EQ(eval("disconnects"), "0");

  server_->stop();
  ASSERT_TRUE(pumpUntil("disconnects == 1")) << "the server's hang-up was not reported";
}

TEST_F(SocketBindTest, NilOnRecvCallsNothingAndTheDoNothingCallbackLogsNothing) {
  connect();
  run(R"(
    SocketManager.onRecv = nil
    isNil = SocketManager.onRecv == nil
    sendBytes({ 0, 41 })
  )");
  EXPECT_EQ(eval("isNil"), "true");
  // The bytes still land in recv although no callback is set, so the table itself shows that the
  // frame has arrived.
  ASSERT_TRUE(pumpUntil("recv[1] == 0 and recv[2] == 41"));
  EXPECT_EQ(eval("#got"), "0");
  EXPECT_TRUE(log_.contains(gh::LogType::Error, "onRecv is not set; frame of 2 bytes"));

  // Without this the error from the nil case would still be captured and spoil the check that
  // nothing is logged.
  log_.clear();
  // A callback made from nil is an object, not nil: it can be called directly and does nothing, so
  // update has no missing callback to report.
  run(R"(
    SocketManager.onRecv = System.Action_int(nil)
    SocketManager.onRecv(5)
    sendBytes({ 0, 42 })
  )");
  ASSERT_TRUE(pumpUntil("recv[2] == 42"));
  EXPECT_EQ(eval("#got"), "0");
  EXPECT_FALSE(log_.contains(gh::LogType::Error, "SocketManager"));
}

TEST_F(SocketBindTest, FailingOnRecvIsLoggedAndDeliveryGoesOn) {
  connect();
  run(R"(
    calls = 0
    SocketManager.onRecv = function(count)
      calls = calls + 1
      if recv[2] == 1 then error('bad frame ' .. count) end
      got[#got + 1] = frameText(count)
    end
    sendBytes({ 0, 1 })
    sendBytes({ 0, 2, 3 })
  )");
  ASSERT_TRUE(pumpUntil("calls == 2"));
  EXPECT_EQ(eval("#got"), "1");
  EXPECT_EQ(eval("got[1]"), "0,2,3");
  EXPECT_TRUE(log_.contains(gh::LogType::Exception, "SocketManager.update: onRecv failed:"));
  EXPECT_TRUE(log_.contains(gh::LogType::Exception, "bad frame 2"));
  // The script's traceback goes with the line.
  bool traced = false;
  for (const auto& e : log_.entries())
    traced = traced || (e.type == gh::LogType::Exception && e.stack.find("stack traceback") != std::string::npos);
  EXPECT_TRUE(traced);
  EXPECT_EQ(lua_gettop(L()), 0);

  // A failing onDisconnect is logged the same way.
  run("SocketManager.onDisconnect = function() error('no way back') end");
  server_->stop();
  EXPECT_TRUE(waitUntil([&] {
    run("SocketManager.update()");
    return log_.contains(gh::LogType::Exception, "SocketManager.update: onDisconnect failed:") &&
           log_.contains(gh::LogType::Exception, "no way back");
  }));
}

TEST_F(SocketBindTest, CallbackPropertiesTakeFunctionsCallbackObjectsOrNil) {
  run(R"(
    local f = function() end
    SocketManager.onConnect = f
    a = tostring(SocketManager.onConnect ~= nil)
    SocketManager.onConnect = System.Action(f)
    SocketManager.onDisconnect = nil
    b = tostring(SocketManager.onDisconnect)
  )");
  EXPECT_EQ(eval("a"), "true");
  EXPECT_EQ(eval("b"), "nil");
  // The callback types are distinct: the one for onRecv takes an int, so a plain System.Action is
  // refused just as a number is.
  EXPECT_TRUE(has(errorOf("SocketManager.onRecv = 5"), "System.Action_int expected, got number"));
  EXPECT_TRUE(has(errorOf("SocketManager.onRecv = System.Action(function() end)"), "System.Action_int expected"));
  EXPECT_TRUE(has(errorOf("SocketManager.onConnect = {}"), "System.Action expected, got table"));
}

TEST_F(SocketBindTest, OperationsRaiseTheirErrorsAsScriptErrors) {
  EXPECT_TRUE(has(errorOf("SocketManager.threadRun()"), "runs only on the worker thread"));
  run("SocketManager.init()");  // the boot's own call after a script's: harmless
  EXPECT_TRUE(log_.contains(gh::LogType::Warning, "already running"));
  EXPECT_TRUE(has(errorOf("SocketManager.send('x')"), "bad argument #1 to 'send' (number expected, got string)"));
  EXPECT_TRUE(has(errorOf("SocketManager.connect(1, port)"), "bad argument #1 to 'connect'"));
  run("SocketManager.send(1)");  // no socket yet: nothing is queued, nothing checked

  connect();
  EXPECT_TRUE(has(errorOf("SocketManager.send(258)"), "outside 2..257"));
  EXPECT_TRUE(has(errorOf("SocketManager.connect('127.0.0.1', port)"), "a connection is up"));
  // The close request of the refused connect stands: the socket goes, unreported.
  ASSERT_TRUE(waitUntil([&] {
    run("SocketManager.update()");
    return !SocketManager::state().socket.hasLive() &&
           SocketManager::state().step.load() != SocketManager::STEP_REPORTED;
  }));
  run("SocketManager.update()");
  EXPECT_EQ(eval("disconnects"), "0");

  run(R"(
    manager = SocketManager.New()
    text = tostring(manager)
    SocketManager.destroy()
  )");
  EXPECT_TRUE(has(eval("text"), "SocketManager"));
  EXPECT_TRUE(waitUntil([] { return !SocketManager::state().workerAlive.load(); })) << "destroy did not end the worker";
}

}  // namespace
