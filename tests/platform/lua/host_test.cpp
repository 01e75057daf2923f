/*
 * Runs small Lua chunks in a script host and checks the results through globals, captured log
 * entries and C++ exceptions. Scripts for require and for the start script come from an in-memory
 * map wrapped as a source function. The first fixture gives each test a host of its own. The
 * second works on the shared main host, which has to be open before a client component is attached
 * and is closed again in teardown.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaClient.h"
#include "platform/lua/LuaHost.h"
#include "platform/lua/LuaRef.h"

namespace {

using gh::lua::LuaHost;
using gh::ScriptChunk;
using gh::lua::ScriptError;

// Scripts by name, as the host's source.
gh::ScriptSource sourceOf(std::map<std::string, std::string> files) {
  // The map is captured by copy, so the source stays usable after the caller's map is gone. An
  // empty optional means "no such script", while a throw means the script exists but cannot be
  // read.
  return [files](const std::string& name) -> std::optional<ScriptChunk> {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    if (it->second == "<unreadable>") throw std::runtime_error("disk on fire");
    // Lua takes a chunk name starting with "@" as a file name, so errors read "name:line:" instead
    // of quoting the source text.
    return ScriptChunk{gh::Bytes(it->second.begin(), it->second.end()), "@" + name};
  };
}

std::string globalString(LuaHost& host, const char* name) {
  lua_State* L = host.state();
  lua_getglobal(L, name);
  // lua_isstring also accepts numbers, so a global holding 1 comes back as "1". The text is copied
  // before the pop because Lua's pointer is only good while the value is on the stack.
  std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
  lua_pop(L, 1);
  return value;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { gh::Log::setSink(nullptr); }
  void TearDown() override { gh::Log::resetSink(); }
  // Google Test builds a new fixture for each test, so globals set by one test do not reach the
  // next.
  LuaHost host;
};

TEST_F(HostTest, PrintWritesOnePlainLogLine) {
  gh::LogCapture log;
  host.doString("print('a', 1, nil, true)");
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].message, "a\t1\tnil\ttrue");
  EXPECT_EQ(log.entries()[0].type, gh::LogType::Log);
}

TEST_F(HostTest, RequireGoesThroughTheSource) {
  // The script counts its own runs in a global. The dotted name 'lib.util' reaches the source as
  // "lib/util".
  host.setSource(sourceOf({{"lib/util", "loaded = (loaded or 0) + 1; return { name = 'util' }"}}));
  // The second require has to return the cached table: a == b holds and the counter stays at 1.
  host.doString("local a = require 'lib.util'; local b = require 'lib.util'; result = a.name .. tostring(a == b)");
  EXPECT_EQ(globalString(host, "result"), "utiltrue");
  EXPECT_EQ(globalString(host, "loaded"), "1");
}

TEST_F(HostTest, RequireFailuresAreScriptErrors) {
  // Covers three ways to fail: the source has no such name, the text does not compile, and the
  // source itself throws. The last must cross Lua and still arrive as a ScriptError with its text.
  host.setSource(sourceOf({{"broken", "this is not lua"}, {"gone", "<unreadable>"}}));
  struct Case {
    const char* module;
    const char* expected;
  };
  for (const Case& c : {Case{"missing", "no file 'missing' through the script file loader"},
                        Case{"broken", "error loading module 'broken'"},
                        Case{"gone", "disk on fire"}}) {
    try {
      host.doString(std::string("require '") + c.module + "'");
      ADD_FAILURE() << c.module << " loaded";
    } catch (const ScriptError& e) {
      EXPECT_NE(e.message().find(c.expected), std::string::npos) << e.message();
    }
  }
  // The file searchers of stock Lua are gone: package.path finds nothing.
  EXPECT_THROW(host.doString("package.path = './?.lua'; require 'host_test'"), ScriptError);
}

TEST_F(HostTest, ScriptErrorsCarryMessageAndTraceback) {
  try {
    host.doString("local function inner() error('boom') end\ninner()", "@chunk.lua");
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.message(), "chunk.lua:1: boom");
    EXPECT_NE(e.traceback().find("stack traceback:"), std::string::npos);
    EXPECT_NE(e.traceback().find("inner"), std::string::npos);
  }
  // A failed call must leave the stack empty, or every script error would use up slots.
  EXPECT_EQ(lua_gettop(host.state()), 0);
  EXPECT_THROW(host.doString("if then"), ScriptError);
}

TEST_F(HostTest, CallGlobal) {
  gh::LogCapture log;
  host.doString("function onExternalInterface(s) got = s end function fails() error('bad') end");
  EXPECT_TRUE(host.callGlobal("onExternalInterface", "{\"a\":1}"));
  EXPECT_EQ(globalString(host, "got"), "{\"a\":1}");

  // A missing function gives false and a log entry, while one that exists and fails throws.
  EXPECT_FALSE(host.callGlobal("nothingHere", "x"));
  EXPECT_TRUE(log.contains(gh::LogType::Error, "nothingHere"));
  EXPECT_THROW(host.callGlobal("fails"), std::runtime_error);
  EXPECT_EQ(lua_gettop(host.state()), 0);
}

TEST_F(HostTest, RawSetBytesFillsTheTableWithoutMetamethods) {
  // __newindex fires on assignment to an absent key, and every key is absent here, so any write
  // that is not raw would raise 'metamethod'.
  host.doString("t = setmetatable({}, { __newindex = function() error('metamethod') end })");
  lua_State* L = host.state();
  lua_getglobal(L, "t");
  gh::lua::LuaTable table(L, -1);
  lua_pop(L, 1);
  const uint8_t data[] = {0, 7, 255};
  // Bytes go to consecutive indices from 1, so t[1] to t[3] are filled and t[4] stays nil.
  table.rawSetBytes(1, data, sizeof data);
  table.rawSetInt(10, 2.5);
  host.doString("result = table.concat({ t[1], t[2], t[3], tostring(t[4]), t[10] }, ',')");
  EXPECT_EQ(globalString(host, "result"), "0,7,255,nil,2.5");
}

TEST_F(HostTest, ReferencesOutlivingTheStateAreHarmless) {
  // Allocated by hand so that the state can be closed while `table` still refers to it. The
  // table's destructor then also runs without a state.
  auto* other = new LuaHost();
  lua_State* L = other->state();
  lua_newtable(L);
  gh::lua::LuaTable table(L, -1);
  lua_pop(L, 1);
  delete other;
  const uint8_t byte = 1;
  EXPECT_THROW(table.rawSetBytes(1, &byte, 1), ScriptError);
}

TEST_F(HostTest, DroppedReferencesAreReleasedByCollect) {
  lua_State* L = host.state();
  lua_newtable(L);
  {
    gh::lua::Ref ref(L, -1);
  }
  lua_pop(L, 1);
  bool ran = false;
  host.releaseLater([&] { ran = true; });
  // The count of 1 is the callback alone, so dropping the Ref above added nothing to this queue.
  EXPECT_EQ(host.pendingReleases(), 1u);
  host.collect();
  EXPECT_TRUE(ran);
  EXPECT_EQ(host.pendingReleases(), 0u);
}

// -- LuaClient ------------------------------------------------------------------

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override { gh::Log::setSink(nullptr); }
  void TearDown() override {
    // Without this, the test that expects no main state could find one left open by an earlier
    // test.
    LuaHost::closeMain();
    gh::Log::resetSink();
  }
};

TEST_F(ClientTest, RunsMainScriptAndCallsMainOnAttach) {
  LuaHost& host = LuaHost::openMain();
  EXPECT_EQ(gh::ScriptHost::current(), &host);
  // The string records the order: the script body runs first, then Main appends to it.
  host.setSource(sourceOf({{"Main.lua", "order = 'loaded' function Main() order = order .. ',Main' end"}}));
  gh::engine::Engine engine;
  auto client = engine.createObject("Boot").AddComponent<LuaClient>();
  EXPECT_TRUE(client->mainRan());  // before any frame ran
  EXPECT_EQ(globalString(host, "order"), "loaded,Main");
}

TEST_F(ClientTest, FailuresAreLoggedAsExceptionsWithTraceback) {
  struct Case {
    std::map<std::string, std::string> files;
    const char* expected;
  };
  // In turn: no script at all, a Main that raises, a script that does not compile, and a script
  // that defines no Main.
  const Case cases[] = {
      {{}, "Main.lua"},
      {{{"Main.lua", "function Main() error('main failed') end"}}, "main failed"},
      {{{"Main.lua", "x = = 1"}}, "Main.lua"},
      {{{"Main.lua", "-- no Main"}}, "Main"},
  };
  for (const Case& c : cases) {
    gh::LogCapture log;
    // Each case needs a new state. Otherwise the Main defined by the second case would still be
    // there for the fourth, which has to find none.
    LuaHost::closeMain();
    LuaHost::openMain().setSource(sourceOf(c.files));
    gh::engine::Engine engine;
    auto client = engine.createObject("Boot").AddComponent<LuaClient>();
    EXPECT_FALSE(client->mainRan());
    const auto entries = log.entries();
    const bool logged = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
      return (e.type == gh::LogType::Exception || e.type == gh::LogType::Error) &&
             e.message.find(c.expected) != std::string::npos;
    });
    EXPECT_TRUE(logged) << c.expected;
  }
  gh::LogCapture log;
  LuaHost::openMain().setSource(sourceOf({{"Main.lua", "function Main() error('deep') end"}}));
  gh::engine::Engine engine;
  engine.createObject("Boot").AddComponent<LuaClient>();
  ASSERT_FALSE(log.entries().empty());
  EXPECT_NE(log.entries().back().stack.find("stack traceback:"), std::string::npos);
}

TEST_F(ClientTest, WithoutMainStateTheClientLogs) {
  gh::LogCapture log;
  gh::engine::Engine engine;
  engine.createObject("Boot").AddComponent<LuaClient>();
  EXPECT_TRUE(log.contains(gh::LogType::Exception, "no main script state"));
}

// The guard that every binding and adapter call holds; on in debug builds and
// with GH_LUA_STACK_CHECK, which CI's sanitizer build sets.
TEST(StackGuard, AnUnbalancedScopeAborts) {
  // With the checks off the scope below would not abort, and the death test would fail.
  if (!gh::lua::kStackChecks) GTEST_SKIP() << "stack checks are off in this build";
  LuaHost host;
  lua_State* L = host.state();
  {
    // The second argument is the net change the scope may make: one pushed value balances it.
    gh::lua::StackGuard balanced(L, 1);
    lua_pushnil(L);
  }
  lua_pop(L, 1);
  // The statement runs in a child process, so neither the abort nor the extra nil touches this
  // one.
  EXPECT_DEATH(
      {
        gh::lua::StackGuard guard(L);
        lua_pushnil(L);
      },
      "Lua stack unbalanced");
}

}  // namespace
