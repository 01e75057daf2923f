// A script state for binding tests: run a Lua chunk, read globals back,
// expect a script error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/Log.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaHost.h"

namespace gh::lua::testing {

class LuaTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::setSink(nullptr); }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L()), 0) << "unbalanced stack";
    Log::resetSink();
  }

  lua_State* L() { return host.state(); }
  void run(const std::string& code) { host.doString(code, "=test"); }

  // Runs code that must fail; returns the error message.
  std::string errorOf(const std::string& code) {
    try {
      run(code);
    } catch (const ScriptError& e) {
      return e.message();
    }
    ADD_FAILURE() << "no error from: " << code;
    return {};
  }

  std::string global(const char* name) {
    lua_getglobal(L(), name);
    lua_getglobal(L(), "tostring");
    lua_insert(L(), -2);
    lua_call(L(), 1, 1);
    std::string value = lua_tostring(L(), -1);
    lua_pop(L(), 1);
    return value;
  }

  LuaHost host;
};

}  // namespace gh::lua::testing
