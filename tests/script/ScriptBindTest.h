// A script state with every binding installed, for the bind_*_test files.
#pragma once

#include "platform/lua/LuaTestSupport.h"
#include "script/bind/install.h"

namespace gh::script::testing {

class ScriptBindTest : public gh::lua::testing::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    installBindings(host);
  }
};

}  // namespace gh::script::testing
