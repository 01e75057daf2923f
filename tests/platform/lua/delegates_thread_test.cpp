// A callback made from a script function, called from a thread other than
// the one that runs the scripts: it fails without touching the script state.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "LuaTestSupport.h"
#include "platform/lua/Delegates.h"

namespace {

using gh::Callback;
using gh::lua::ScriptError;

struct Owner {
  static inline Callback<void(int32_t)> onRecv;
  static inline Callback<int32_t(int32_t, int32_t)> compare;
};

class DelegatesThreadTest : public gh::lua::testing::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    gh::lua::ClassBuilder<Owner>(L(), "Owner")
        .staticField("onRecv", &Owner::onRecv)
        .staticField("compare", &Owner::compare);
  }
  void TearDown() override {
    Owner::onRecv = {};
    Owner::compare = {};
    LuaTest::TearDown();
  }
};

// The message of the ScriptError a call on another thread threw, or "no error".
template <class Call>
std::string errorOnAnotherThread(Call call) {
  std::string error = "no error";
  std::thread([&] {
    try {
      call();
    } catch (const ScriptError& e) {
      error = e.message();
    }
  }).join();
  return error;
}

TEST_F(DelegatesThreadTest, CallsFromAnotherThreadFailWithoutRunningTheFunction) {
  run(R"(
    calls = 0
    Owner.onRecv = function(n) calls = calls + 1 end
    Owner.compare = function(a, b) calls = calls + 1 return a - b end
  )");
  const int top = lua_gettop(L());
  EXPECT_EQ(errorOnAnotherThread([] { Owner::onRecv(1); }), "called off the main thread");
  EXPECT_EQ(errorOnAnotherThread([] { Owner::compare(1, 2); }), "called off the main thread");
  EXPECT_EQ(global("calls"), "0");
  EXPECT_EQ(lua_gettop(L()), top);
  // On the main thread the same callbacks still run.
  Owner::onRecv(1);
  EXPECT_EQ(Owner::compare(5, 2), 3);
  EXPECT_EQ(global("calls"), "2");
}

}  // namespace
