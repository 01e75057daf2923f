/*
 * Exercises the conversion between Lua functions and native callbacks in both directions. Scripts
 * assign functions to static callback fields, the tests call those fields from C++, and the
 * effects are read back from Lua globals or from the returned values. Other tests build, combine,
 * compare and remove callback objects inside Lua, where the identity of the adapter behind a
 * function decides the outcome. The static fields outlive any one Lua state, so the fixture
 * empties them both before and after each test. Several tests also check stack heights, since a
 * failed callback must leave the stack as it was.
 */
#include "platform/lua/Delegates.h"

#include <gtest/gtest.h>

#include "LuaTestSupport.h"

namespace {

using gh::Callback;
using gh::lua::ClassBuilder;
using gh::lua::ScriptError;

// A native owner of callbacks, like the socket worker's three properties.
struct Owner {
  // Has the same signature as `onOther`, so one script function can be assigned to both and the
  // two callbacks compared.
  static inline Callback<void(int32_t)> onRecv;
  static inline Callback<void(int32_t)> onOther;
  static inline Callback<int32_t(int32_t, int32_t)> compare;
  static inline Callback<bool(int32_t)> predicate;
  static inline Callback<char16_t(std::string, int32_t, char16_t)> validate;
  static inline Callback<std::string(const std::string&, int32_t&)> byRef;
  // No callback type is registered for this signature, so assigning a Lua function to it raises an
  // error.
  static inline Callback<void(double)> unregistered;
  static void reset() {
    onRecv = {};
    onOther = {};
    compare = {};
    predicate = {};
    validate = {};
    byRef = {};
    unregistered = {};
  }
};

class DelegatesTest : public gh::lua::testing::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    Owner::reset();
    // Assigning a function needs a registered callback type for the field's signature; these two
    // are added here, before any script runs. Inside the lambda `L` is the state passed in, not
    // the fixture's method.
    host.bindings().addTypeList([](lua_State* L) {
      gh::lua::registerCallbackType<char16_t(std::string, int32_t, char16_t)>(L, "Test.Validator");
      gh::lua::registerCallbackType<std::string(const std::string&, int32_t&)>(L, "Test.ByRef");
    });
    // The fields are bound by address, so a script assignment changes the C++ static directly.
    // `fire` calls `onRecv` from within a bound function, which lets a script reach another script
    // function through native code.
    ClassBuilder<Owner>(L(), "Owner")
        .staticField("onRecv", &Owner::onRecv)
        .staticField("onOther", &Owner::onOther)
        .staticField("compare", &Owner::compare)
        .staticField("predicate", &Owner::predicate)
        .staticField("validate", &Owner::validate)
        .staticField("byRef", &Owner::byRef)
        .staticField("unregistered", &Owner::unregistered)
        .staticFunction("fire", [](int32_t n) { Owner::onRecv(n); });
  }
  // The fields are emptied first, while the state their callbacks belong to still exists: `host`
  // is a member and is destroyed after this method.
  void TearDown() override {
    Owner::reset();
    LuaTest::TearDown();
  }
};

TEST_F(DelegatesTest, PlainAndWithSelfCalls) {
  run(R"(
    log = ''
    Owner.onRecv = function(n) log = log .. 'plain' .. n .. ';' end
    local t = { name = 'T' }
    Owner.onOther = System.Action_int(function(self, n) log = log .. self.name .. n .. ';' end, t)
  )");
  // A bare function receives just the native arguments. One wrapped together with a table gets
  // that table first, so this pair of calls logs 'plain4' and then 'T5'.
  Owner::onRecv(4);
  Owner::onOther(5);
  EXPECT_EQ(global("log"), "plain4;T5;");
  run("Owner.fire(6)");  // a bound call that runs a script callback
  EXPECT_EQ(global("log"), "plain4;T5;plain6;");
}

TEST_F(DelegatesTest, NilClearsAndTheConstructorOfNilDoesNothing) {
  run("Owner.onRecv = function() end; Owner.onRecv = nil");
  EXPECT_FALSE(Owner::onRecv);
  // Assigning nil empties the field, whereas the type's constructor given nil produces a callback
  // that is set and can be called.
  run("Owner.onRecv = System.Action_int(nil); Owner.onOther = System.Action_int(nil)");
  ASSERT_TRUE(Owner::onRecv);
  EXPECT_EQ(Owner::onRecv, Owner::onOther);  // one shared do-nothing callback
  EXPECT_NO_THROW(Owner::onRecv(1));
  // Do-nothing callbacks with a result return the zero value of its type: 0 here and false for the
  // predicate. `CreateDelegate` without a function behaves like the constructor given nil.
  run("Owner.compare = System.Comparison_int(nil); Owner.predicate = DelegateFactory.CreateDelegate(System.Predicate_int)");
  EXPECT_EQ(Owner::compare(3, 4), 0);
  EXPECT_FALSE(Owner::predicate(1));
}

TEST_F(DelegatesTest, ResultRules) {
  struct Case {
    const char* body;
    int32_t expected;
  };
  // Numbers become integers by cutting off the fraction, so -2.9 gives -2 and not -3. The last
  // case returns 1 - 2.
  for (const Case& c : {Case{"return 2.9", 2}, Case{"return -2.9", -2}, Case{"return a - b", -1}}) {
    run(std::string("Owner.compare = function(a, b) ") + c.body + " end");
    EXPECT_EQ(Owner::compare(1, 2), c.expected) << c.body;
  }
  // 0x10041 does not fit in 16 bits; dropping the upper part leaves 0x41, the letter A. The
  // function ignores its arguments, so the 'b' passed in has no influence.
  run("Owner.validate = function(text, i, ch) return 0x10041 end");
  EXPECT_EQ(Owner::validate("x", 0, u'b'), u'A');  // low 16 bits

  struct Bad {
    const char* code;
    std::function<void()> call;
    const char* expected;
  };
  // Results are checked, not coerced: 1 is no boolean even though Lua treats it as true, and a
  // function that returns nothing counts as returning nil. The calls are wrapped in lambdas
  // because their signatures differ.
  const Bad bad[] = {
      {"Owner.compare = function() return 'two' end", [] { Owner::compare(1, 2); }, "number expected, got string"},
      {"Owner.predicate = function() return 1 end", [] { Owner::predicate(1); }, "boolean expected, got number"},
      {"Owner.compare = function() end", [] { Owner::compare(1, 2); }, "number expected, got nil"},
  };
  for (const Bad& b : bad) {
    run(b.code);
    try {
      b.call();
      ADD_FAILURE() << b.code;
    } catch (const ScriptError& e) {
      EXPECT_NE(e.message().find(b.expected), std::string::npos) << e.message();
    }
    // Checked after each failure, so that a value left behind is pinned to the case that leaked
    // it.
    EXPECT_EQ(lua_gettop(L()), 0);
  }
}

TEST_F(DelegatesTest, ScriptErrorsReachTheNativeCallerWithTheStackRestored) {
  run("Owner.onRecv = function(n) local function deep() error('bad frame ' .. n) end deep() end");
  // With one value already present, the check below can tell restoring the caller's height, 1,
  // from simply clearing the stack to 0.
  lua_pushinteger(L(), 1);  // something of the caller's on the stack
  try {
    Owner::onRecv(3);
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_NE(e.message().find("bad frame 3"), std::string::npos);
    // The traceback is kept apart from the message and must still show the inner function, so it
    // has to be taken before the error unwinds the Lua calls.
    EXPECT_NE(e.traceback().find("deep"), std::string::npos);
  }
  EXPECT_EQ(lua_gettop(L()), 1);
  lua_pop(L(), 1);
  // Through a bound call the failure is a Lua error again.
  EXPECT_NE(errorOf("Owner.fire(4)").find("bad frame 4"), std::string::npos);
}

TEST_F(DelegatesTest, OneAdapterPerFunctionAndDelayedRelease) {
  run(R"(
    count = 0
    f = function() count = count + 1 end
    Owner.onRecv = f
    Owner.onOther = f
  )");
  EXPECT_EQ(Owner::onRecv, Owner::onOther);  // the same adapter
  // Two fields but one function, hence a single adapter.
  EXPECT_EQ(host.bindings().liveAdapters(), 1u);

  // Remove f from a combined callback; the other field keeps working until
  // the delayed release has run.
  run(R"(
    local combined = Owner.onRecv + function() end
    rest = DelegateFactory.RemoveDelegate(combined, f)
    restCount = tostring(rest ~= nil)
  )");
  EXPECT_EQ(global("restCount"), "true");
  Owner::onOther(1);
  EXPECT_EQ(global("count"), "1");
  // Carries out the delayed release. `onOther` is still set afterwards, but calling it throws and
  // leaves `count` at 1.
  host.collect();
  try {
    Owner::onOther(1);
    FAIL() << "a released function ran";
  } catch (const ScriptError& e) {
    EXPECT_NE(e.message().find("released"), std::string::npos);
  }
  // A new conversion of f makes a new adapter.
  run("Owner.onRecv = f");
  // This run brings `count` to 2, which also shows that the failed call in between never reached
  // the function.
  Owner::onRecv(1);
  EXPECT_EQ(global("count"), "2");
}

// Self values that are not tables (numbers, booleans, strings) each get
// their own adapter: equal values share one, different values never do.
TEST_F(DelegatesTest, AdapterCacheKeysSelfByValue) {
  run(R"(
    log = ''
    f = function(self, n) log = log .. tostring(self) .. ':' .. n .. ';' end
    Owner.onRecv = System.Action_int(f, 1)
    Owner.onOther = System.Action_int(f, 2)
  )");
  Owner::onRecv(0);
  Owner::onOther(0);
  EXPECT_EQ(global("log"), "1:0;2:0;");
  EXPECT_NE(Owner::onRecv, Owner::onOther);

  struct Case {
    const char* a;
    const char* b;
    const char* log;
    bool shared;
  };
  // The unequal pairs are close ones: 1 and 1.5 would collide if the key dropped the fraction, and
  // nil, false and 0 would collide if it recorded no type. `shared` tells whether both fields must
  // end up with the same adapter.
  const Case cases[] = {
      {"true", "false", "true:0;false:0;", false}, {"1", "1.5", "1:0;1.5:0;", false},
      {"'x'", "'y'", "x:0;y:0;", false},           {"nil", "false", "nil:0;false:0;", false},
      {"0", "false", "0:0;false:0;", false},       {"2", "2", "2:0;2:0;", true},
      {"true", "true", "true:0;true:0;", true},    {"'x'", "'x'", "x:0;x:0;", true},
  };
  for (const Case& c : cases) {
    // `f` is a global left by the first chunk and is reused here, so within a case the two
    // conversions differ in their self value alone.
    run(std::string("log = ''; Owner.onRecv = System.Action_int(f, ") + c.a + "); Owner.onOther = System.Action_int(f, " +
        c.b + ")");
    Owner::onRecv(0);
    Owner::onOther(0);
    EXPECT_EQ(global("log"), c.log) << c.a << " / " << c.b;
    EXPECT_EQ(Owner::onRecv == Owner::onOther, c.shared) << c.a << " / " << c.b;
  }
}

TEST_F(DelegatesTest, RemoveDelegateForms) {
  run(R"(
    log = ''
    local a = function() log = log .. 'a' end
    local b = function() log = log .. 'b' end
    local cb = System.Action(a) + b + a
    local t = {}
    local withSelf = System.Action(a, t)
    DelegateFactory.RemoveDelegate(cb, a)()            -- the first a goes
    log = log .. '|'
    DelegateFactory.RemoveDelegate(cb, System.Action(b))()
    log = log .. '|'
    r1 = tostring(DelegateFactory.RemoveDelegate(System.Action(b), b))
    r2 = tostring(DelegateFactory.RemoveDelegate(cb, function() end) == cb)
    r3 = tostring(withSelf == System.Action(a, t)) .. tostring(withSelf == System.Action(a))
  )");
  // `cb` holds a, b, a. Removing a drops the first one and leaves 'ba'; removing b leaves 'aa',
  // which also shows that the earlier removal returned a new callback and did not change `cb`.
  EXPECT_EQ(global("log"), "ba|aa|");
  // Removing the last function gives nil, not an empty callback object.
  EXPECT_EQ(global("r1"), "nil");
  EXPECT_EQ(global("r2"), "true");  // nothing matched: unchanged
  // The self value is part of a callback's identity: the same function with the same table is
  // equal, without the table it is not.
  EXPECT_EQ(global("r3"), "truefalse");
}

TEST_F(DelegatesTest, CreateDelegateAndRegistry) {
  run(R"(
    local f = function(n) hit = n end
    local a = DelegateFactory.CreateDelegate(System.Action_int, f)
    local b = DelegateFactory.CreateDelegate(System.Action_int, f)
    same = tostring(a == b) .. tostring(a)
    a(9)
  )");
  EXPECT_EQ(global("same"), "trueSystem.Action_int");
  EXPECT_EQ(global("hit"), "9");
  // The count is taken after the state is set up, so calling `Init` and `Register` again must add
  // no duplicates.
  const size_t types = host.bindings().callbackTypeCount();
  run("DelegateFactory.Init(); DelegateFactory.Register()");
  EXPECT_EQ(host.bindings().callbackTypeCount(), types);
  struct Case {
    const char* code;
    const char* expected;
  };
  // A callback object is accepted only for its own type: one made by `System.Action` does not fit
  // an `Action_int` field.
  const Case cases[] = {
      {"Owner.unregistered = function() end", "Delegate Callback<void(double)> not register"},
      {"Owner.onRecv = System.Action(function() end)", "(System.Action_int expected, got callback)"},
      {"Owner.onRecv = 5", "(System.Action_int expected, got number)"},
      {"DelegateFactory.CreateDelegate({}, print)", "callback type expected"},
      {"System.Action_int(5)", "function expected, got number"},
  };
  for (const Case& c : cases) {
    const std::string message = errorOf(c.code);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.code << " -> " << message;
  }
}

// Callbacks run on the state's callback thread: nested calls through native
// code, failures inside them and arguments that cannot be pushed all leave
// its stack as they found it (the message handler alone).
TEST_F(DelegatesTest, NestedCallsAndFailuresLeaveTheCallbackThreadBalanced) {
  lua_State* thread = host.handle()->callbacks;
  ASSERT_NE(thread, nullptr);
  // Not assumed to be zero, because the host's message handler stays on this stack; later checks
  // compare against this height.
  const int base = lua_gettop(thread);  // what the host keeps there
  run(R"(
    trail = ''
    Owner.onRecv = function(n)
      trail = trail .. n
      if n == 0 then error('at the bottom') end
      if n == 2 then
        local ok, e = pcall(Owner.fire, n - 1)
        trail = trail .. (ok and '+' or '!')
      else
        Owner.fire(n - 1)
      end
    end
  )");
  Owner::onRecv(3);
  // The calls go 3, 2, 1, 0. The error raised at 0 passes through the call for 1 and is caught by
  // the `pcall` made at 2, which adds the '!'. The call for 3 then finishes normally.
  EXPECT_EQ(global("trail"), "3210!");
  EXPECT_EQ(lua_gettop(thread), base);

  // No class is registered for this type, though its callback signature is. The conversion
  // therefore succeeds, and the failure comes later, when the argument has to be pushed for the
  // call.
  struct Unbound {};
  host.bindings().addTypeList(
      [](lua_State* L) { gh::lua::registerCallbackType<void(std::shared_ptr<Unbound>)>(L, "Test.Unbound"); });
  luaL_loadstring(L(), "return function(a, b) end");
  lua_call(L(), 0, 1);
  // Reads the function at the top of the stack and leaves it there, so the pop that follows is
  // needed for balance.
  auto callback = gh::lua::Value<Callback<void(std::shared_ptr<Unbound>)>>::check(L(), -1);
  lua_pop(L(), 1);
  EXPECT_THROW(callback(std::make_shared<Unbound>()), std::logic_error);
  EXPECT_EQ(lua_gettop(thread), base);
}

// The general types every state has: each is made from a script function,
// called with its arguments and gives its result.
TEST_F(DelegatesTest, GeneralTypesAreRegistered) {
  struct Case {
    const char* type;
    const char* function;
    const char* arguments;
    const char* expected;
  };
  const Case cases[] = {
      {"System.Predicate_int", "function(n) return n > 2 end", "3", "true"},
      {"System.Comparison_int", "function(a, b) return a - b end", "7, 2", "5"},
      {"System.Func_int_int", "function(n) return n * 2.6 end", "5", "13"},
      {"System.Func_bool", "function() return true end", "", "true"},
      {"System.Action_bool", "function(b) seen = tostring(b) end", "false", "false"},
      {"System.Action_string", "function(s) seen = s end", "'text'", "text"},
      {"System.Action", "function() seen = 'called' end", "", "called"},
      {"System.Action_int", "function(n) seen = n end", "4", "4"},
      {"System.Action_int_int", "function(a, b) seen = a .. '+' .. b end", "1, 2", "1+2"},
      {"System.Action_string_int", "function(s, n) seen = s .. n end", "'x', 9", "x9"},
  };
  for (const Case& c : cases) {
    // Callbacks without a result return nil, and then `seen` is used instead. `seen` is cleared
    // first so that a value from the previous case cannot pass. The `Action_bool` function stores
    // text because a plain false would fall through the `and`/`or` to nil.
    run(std::string("seen = nil; local cb = DelegateFactory.CreateDelegate(") + c.type + ", " + c.function +
        "); local r = cb(" + c.arguments + "); result = r == nil and seen or r; name = tostring(cb)");
    EXPECT_EQ(global("result"), c.expected) << c.type;
    EXPECT_EQ(global("name"), c.type);
  }
  // The argument types are checked when a script calls a callback object.
  EXPECT_NE(errorOf("System.Action_string_int(function() end)(1, 'x')").find("string expected, got number"),
            std::string::npos);
}

TEST_F(DelegatesTest, ByReferenceArgumentIsNotWrittenBack) {
  // The script receives the value 5, and setting `size` to 99 changes its local parameter alone.
  // `seen` is recorded before that assignment.
  run("Owner.byRef = function(path, size) seen = size; size = 99; return path .. '!' end");
  int32_t size = 5;
  EXPECT_EQ(Owner::byRef("p", size), "p!");
  EXPECT_EQ(size, 5);
  EXPECT_EQ(global("seen"), "5");
}

TEST_F(DelegatesTest, CallbacksOutlivingTheStateFail) {
  // Allocated by hand so that the state can be destroyed in mid-test while `kept` stays in scope.
  // It is separate from the fixture's own host, which lives on.
  auto* other = new gh::lua::LuaHost();
  Callback<void(int32_t)> kept;
  {
    lua_State* L2 = other->state();
    luaL_loadstring(L2, "return function() end");
    lua_call(L2, 0, 1);
    kept = gh::lua::Value<Callback<void(int32_t)>>::check(L2, -1);
    lua_pop(L2, 1);
  }
  delete other;
  // The callback object is still set, but its state is gone, so the call must end in a ScriptError
  // without using that state.
  EXPECT_THROW(kept(1), ScriptError);
}

}  // namespace
