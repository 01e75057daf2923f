/*
 * Exercises the Lua bindings from the script side. The fixture registers three C++ types in the
 * state before each test, and a test then runs Lua chunks that leave their findings in globals,
 * which are read back as text and compared. Failures are checked by looking for a fragment of the
 * error message, so whatever surrounds it does not matter. Two namespace-level variables hand a
 * native object or array to the registered functions; the test that fills one must empty it before
 * it ends. The Lua stack must also be empty at the end of a test, because the base fixture's
 * teardown checks it.
 */
#include "platform/lua/Bind.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "LuaTestSupport.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Delegates.h"

namespace {

using gh::lua::ClassBuilder;

// Scripts get widgets from `New`, which hands out shared pointers. `total` is static, so its value
// carries over between tests; the one test that writes it counts on starting from 7.
struct Widget {
  Widget() = default;
  explicit Widget(std::string l) : label(std::move(l)) {}
  // Returns the new count, not the amount added: with a count of 2, `add(3)` gives 5.
  int32_t add(int32_t n) {
    count += n;
    return count;
  }
  int32_t count = 0;
  std::string label;
  static inline int32_t total = 7;
};

struct Sprocket {
  int32_t teeth = 12;
};

// Derives from the engine's component type so that the engine can destroy it while C++ and Lua
// still refer to it.
struct Gadget : gh::engine::Component {
  std::string typeName() const override { return "Gadget"; }
  int32_t value = 3;
};

// What `Gadget.last()` returns. This shared pointer keeps the C++ object in memory after the
// engine has destroyed the component, so a test can still pass it to a script and see it treated
// as gone.
std::shared_ptr<Gadget> lastGadget;
gh::ByteArray heldArray;

class BindTest : public gh::lua::testing::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    // The dotted name puts the class in nested tables, reached from Lua as `Test.Gizmos.Widget`,
    // while messages and `tostring` use just the last part. `New` has two forms told apart by
    // argument count. `double` has a getter and no setter, so assigning to it is an error.
    ClassBuilder<Widget>(L(), "Test.Gizmos.Widget")
        .staticFunction("New", [] { return std::make_shared<Widget>(); },
                        [](std::string label) { return std::make_shared<Widget>(label); })
        .field("count", &Widget::count)
        .field("label", &Widget::label)
        .property("double", [](Widget& w) { return w.count * 2; })
        .method("add", &Widget::add)
        .staticField("total", &Widget::total)
        .staticConstant("LIMIT", int32_t{99})
        .staticFunction("fail", []() -> int32_t { throw std::runtime_error("disk is full"); })
        .staticFunction("send", [](int32_t, int32_t n) { return n; })
        // Forms chosen by the type of the argument, then by the count.
        .staticFunction(
            "kind", [](const gh::ByteArray&) { return std::string("bytes"); },
            [](std::shared_ptr<Sprocket>) { return std::string("sprocket"); },
            [](std::shared_ptr<Sprocket>, int32_t) { return std::string("sprocket+n"); });
    ClassBuilder<Gadget>(L(), "Gadget")
        .staticFunction("last", [] { return lastGadget; })
        .property("value", [](Gadget& g) { return g.value; });
    // `constructor<>()` is what gives scripts `Sprocket.New()`. `held` returns the shared array
    // handle itself, so script writes reach the C++ storage. `big` returns 2^53 + 1, the first
    // positive whole number a double cannot hold.
    ClassBuilder<Sprocket>(L(), "Sprocket")
        .constructor<>()
        .field("teeth", &Sprocket::teeth)
        .staticFunction("held", [] { return heldArray; })
        .staticFunction("big", [] { return int64_t{9007199254740993}; })
        .staticFunction("echo64", [](int64_t v) { return v; })
        .staticFunction("mid",
                        [](gh::engine::Vector3 a, gh::engine::Vector3 b) {
                          return gh::engine::Vector3{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
                        })
        .staticFunction("flip", [](gh::engine::Vector2 v) { return gh::engine::Vector2{v.y, v.x}; })
        .staticFunction("sum", [](const gh::ByteArray& a) {
          // Adds in 32 bits, so the sum can pass 255: the string 'AB' arrives as bytes 65 and 66
          // and gives 131.
          int32_t s = 0;
          for (uint8_t b : *a) s += b;
          return s;
        });
  }
};

TEST_F(BindTest, ClassesFieldsPropertiesAndMethods) {
  run(R"(
    local W = Test.Gizmos.Widget
    local w = W.New('x')
    w.count = 2
    r1 = w:add(3) .. ',' .. w.count .. ',' .. w.double .. ',' .. w.label
    W.total = W.total + 1
    r2 = tostring(w) .. ',' .. tostring(W) .. ',' .. W.LIMIT
    W.scriptOwn = 5  -- scripts may extend class tables
    r3 = W.scriptOwn
  )");
  // Lua evaluates the operands from left to right, so `add(3)` has already raised the count from 2
  // to 5 when `w.count` is read, and `double` is then 10.
  EXPECT_EQ(global("r1"), "5,5,10,x");
  // The assignment in the script reached the C++ static itself: 7 + 1.
  EXPECT_EQ(Widget::total, 8);
  EXPECT_EQ(global("r2"), "Widget,Widget,99");
  EXPECT_EQ(global("r3"), "5");
}

TEST_F(BindTest, ArgumentAndMemberErrorsNameTheOperation) {
  struct Case {
    const char* code;
    const char* expected;
  };
  // Argument numbers count the object as the first one. `New():add({})` therefore blames argument
  // #2, and `New().add(5, 1)`, called with a dot, blames #1 because 5 stands where the widget
  // belongs. An assigned field value is also reported as #2.
  const Case cases[] = {
      {"Test.Gizmos.Widget.send(1, 'x')", "bad argument #2 to 'send' (number expected, got string)"},
      {"Test.Gizmos.Widget.send(1)", "bad argument #2 to 'send' (number expected, got no value)"},
      {"Test.Gizmos.Widget.New():add({})", "bad argument #2 to 'add' (number expected, got table)"},
      {"Test.Gizmos.Widget.New().add(5, 1)", "bad argument #1 to 'add' (Widget expected, got number)"},
      {"Test.Gizmos.Widget.New().count = 'many'", "bad argument #2 to 'count' (number expected, got string)"},
      {"Test.Gizmos.Widget.fail()", "fail: disk is full"},
      {"local x = Test.Gizmos.Widget.New().nothing", "'Widget' has no member 'nothing'"},
      {"Test.Gizmos.Widget.New().double = 1", "'Widget.double' cannot be set"},
      {"Test.Gizmos.Widget.LIMIT = 1", "'Widget.LIMIT' cannot be set"},
      {"local x = Test.Gizmos.Widget.nothing", "'Widget' has no member 'nothing'"},
  };
  for (const Case& c : cases) {
    const std::string message = errorOf(c.code);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.code << " -> " << message;
  }
  // The error is a plain Lua error: pcall catches it and the state goes on.
  run("ok, e = pcall(Test.Gizmos.Widget.fail)");
  EXPECT_EQ(global("ok"), "false");
  EXPECT_NE(global("e").find("fail: disk is full"), std::string::npos) << global("e");
}

TEST_F(BindTest, OverloadsByTypeAndCount) {
  // A string is accepted where a byte array is expected, so 'text' picks the first form. The two
  // sprocket forms take the same first argument and are separated by the extra number.
  run(R"(
    local W, S = Test.Gizmos.Widget, Sprocket
    r = W.kind(ByteArray.New(2)) .. ',' .. W.kind('text') .. ',' .. W.kind(S.New()) .. ',' .. W.kind(S.New(), 1)
  )");
  EXPECT_EQ(global("r"), "bytes,bytes,sprocket,sprocket+n");
  const std::string message = errorOf("Test.Gizmos.Widget.kind(true)");
  EXPECT_NE(message.find("no form of 'kind' takes (boolean)"), std::string::npos) << message;
}

TEST_F(BindTest, ObjectsKeepOneIdentity) {
  run(R"(
    local s = Sprocket.New()
    local t = {}
    t[s] = 1
    r = tostring(s == s) .. tostring(Sprocket.New() == s)
  )");
  // Two new sprockets hold the same `teeth` value yet compare unequal, so equality goes by object
  // and not by contents.
  EXPECT_EQ(global("r"), "truefalse");
}

// Only the host's own boxes are objects: a foreign userdata holding a copy
// of a real box's bytes (all but its marker), a light userdata or a number
// is refused.
TEST_F(BindTest, OnlyBoxesAreObjects) {
  run("s = Sprocket.New()");
  lua_getglobal(L(), "s");
  // The real box stays on the stack, and in the global `s`, while its bytes are read, so it cannot
  // be collected under this pointer.
  const auto* real = static_cast<const gh::lua::ObjectBox*>(lua_touserdata(L(), -1));
  // The copy has the same size and the same bytes up to the marker, which is zeroed. A new
  // userdata has no metatable, so no finalizer will ever run on these copied bytes.
  auto* copy = static_cast<unsigned char*>(lua_newuserdata(L(), sizeof(gh::lua::ObjectBox)));
  std::memcpy(copy, real, offsetof(gh::lua::ObjectBox, marker));
  std::memset(copy + offsetof(gh::lua::ObjectBox, marker), 0, sizeof(real->marker));
  lua_setglobal(L(), "lookalike");
  lua_pop(L(), 1);
  lua_pushlightuserdata(L(), L());
  lua_setglobal(L(), "light");
  // Calls the real metatable's `__index` directly, since the foreign values would not reach it
  // through normal indexing. `tostring` looks at its first argument alone, so each entry is just
  // the success flag of `pcall`. The real sprocket goes first to show that the direct call works.
  run(R"(
    local index = getmetatable(s).__index
    results = { tostring(pcall(index, s, 'teeth')) }
    for _, v in ipairs({ lookalike, light, 12, io.stdout }) do
      results[#results + 1] = tostring(pcall(index, v, 'teeth'))
    end
    r = table.concat(results, ' ')
  )");
  EXPECT_EQ(global("r"), "true false false false false");
}

TEST_F(BindTest, ByteArrays) {
  heldArray = gh::makeByteArray(gh::Bytes{1, 2, 3});
  run(R"(
    local a = ByteArray.New(4)
    a[0] = 255; a[3] = 257
    r1 = a.Length .. ',' .. #a .. ',' .. a[0] .. ',' .. a[1] .. ',' .. a[3] .. ',' .. tostring(a)
    r2 = ByteArray.New('hi').Length .. ByteArray.New('hi'):ToLuaString() .. Sprocket.sum('AB')
    local h = Sprocket.held()
    h[1] = 20
    r3 = tostring(Sprocket.held() == h)
  )");
  // A new array is filled with zeros, and a stored number keeps its low 8 bits: 257 becomes 1.
  // `#a` and `Length` agree even though indexes start at 0.
  EXPECT_EQ(global("r1"), "4,4,255,0,1,byte[]");
  EXPECT_EQ(global("r2"), "2hi131");
  EXPECT_EQ((*heldArray)[1], 20);  // one storage for host and script
  EXPECT_EQ(global("r3"), "true");
  struct Case {
    const char* code;
    const char* expected;
  };
  // With length 2 the valid indexes are 0 and 1. A fractional index such as 0.5 is refused, not
  // rounded to a neighbour.
  const Case cases[] = {
      {"local a = ByteArray.New(2); local x = a[2]", "index 2 is out of range for an array of length 2"},
      {"local a = ByteArray.New(2); a[-1] = 0", "index -1 is out of range"},
      {"local a = ByteArray.New(2); local x = a[0.5]", "out of range"},
      {"local a = ByteArray.New(2); a[0] = 'x'", "number expected, got string"},
      {"ByteArray.New(-1)", "negative array length"},
      {"Sprocket.sum(5)", "bad argument #1 to 'sum' (byte[] expected, got number)"},
  };
  for (const Case& c : cases) {
    const std::string message = errorOf(c.code);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.code << " -> " << message;
  }
  heldArray.reset();
}

TEST_F(BindTest, Int64Values) {
  run(R"(
    local big = Sprocket.big()              -- 2^53 + 1, exact
    r1 = tostring(big) .. ',' .. tostring(big + 1) .. ',' .. tostring(big - big) .. ',' .. tostring(big * 2)
    r2 = tostring(big > Sprocket.echo64(1)) .. tostring(big == Sprocket.echo64(big)) .. tostring(big == Sprocket.big())
    r3 = tostring(int64.new('-9223372036854775808') - 1) .. ',' .. tostring(int64.new(7) / -2) .. ',' .. tostring(int64.new(-7) % 2)
    r4 = big:tonumber() == 2^53 and 'rounded' or 'exact'
    r5 = 'id=' .. int64.new(42) .. ',' .. int64.tostring(Sprocket.echo64(12))
  )");
  // None of these sums may pass through a double: 2^53 + 1 would become 2^53 on the way, and the
  // last digit would be wrong.
  EXPECT_EQ(global("r1"), "9007199254740993,9007199254740994,0,18014398509481986");
  EXPECT_EQ(global("r2"), "truetruetrue");
  // Arithmetic wraps at 64 bits, so the lowest value minus 1 is the highest. Division truncates
  // toward zero, 7 / -2 = -3, and the remainder takes the sign of the dividend, -7 % 2 = -1, where
  // Lua's own `%` on numbers would give 1.
  EXPECT_EQ(global("r3"), "9223372036854775807,-3,-1");
  EXPECT_EQ(global("r4"), "rounded");
  EXPECT_EQ(global("r5"), "id=42,12");
  for (const char* code : {"local x = int64.new(1) / 0", "local x = int64.new('12x')", "local x = int64.new(1) + {}",
                           "Sprocket.echo64('5')"})
    EXPECT_FALSE(errorOf(code).empty()) << code;
}

TEST_F(BindTest, DestroyedComponentsAreGone) {
  gh::engine::Engine engine;
  lastGadget = engine.createObject("G").AddComponent<Gadget>();
  run("g = Gadget.last(); r1 = g.value .. tostring(g)");
  EXPECT_EQ(global("r1"), "3Gadget");
  // Destroyed while `lastGadget` and the script's `g` both still refer to it. From here a fresh
  // `Gadget.last()` yields nil, while the old `g` remains a value that prints as null and fails on
  // member access.
  engine.destroyImmediate(*lastGadget);
  run("r2 = tostring(Gadget.last() == nil) .. ',' .. tostring(g)");
  EXPECT_EQ(global("r2"), "true,null");
  EXPECT_NE(errorOf("local x = g.value").find("the Gadget has been destroyed"), std::string::npos);
  // Both references are dropped while `engine` still exists. `g` must be cleared before the
  // collection runs, or its box would still be reachable.
  lastGadget.reset();
  run("g = nil collectgarbage()");
}

TEST_F(BindTest, VectorsAreValues) {
  run(R"(
    local a, b = Vector3.New(1, 2, 3), Vector3.New(3, 2, 1)
    r1 = tostring(a + b) .. tostring(a - b) .. tostring(a * 2) .. tostring(2 * a) .. tostring(a / 2) .. tostring(-a)
    r2 = Vector3.Dot(a, b) .. ',' .. tostring(Vector3.Cross(Vector3.right, Vector3.up)) .. ',' .. Vector3.New(3, 4, 0).magnitude
    r3 = tostring(Vector3.New(0.1 + 0.2, 0, 0) == Vector3.New(0.3, 0, 0)) .. tostring(a == b) .. tostring(Vector3.New() == Vector3.zero)
    local z = Vector3.zero
    z.x = 5
    r4 = Vector3.zero.x .. ',' .. tostring(Vector3.Lerp(a, b, 2)) .. ',' .. tostring(Vector3.New(0, 0, 2).normalized)
    local c = a:Clone()
    c:Set(7, 8, 9)
    r5 = tostring(a) .. tostring(c) .. ',' .. a.x .. a.y .. a.z
    local v2 = Vector2.New(3, 4)
    r6 = tostring(v2) .. v2.magnitude .. tostring(v2 + Vector2.one) .. tostring(Vector2.Distance(v2, Vector2.zero))
    -- Host values cross as copies each way.
    local m = Sprocket.mid(a, b)
    r7 = tostring(m) .. tostring(Sprocket.flip(v2)) .. tostring(v2) .. tostring(getmetatable(m) == getmetatable(a))
  )");
  EXPECT_EQ(global("r1"), "(4.0, 4.0, 4.0)(-2.0, 0.0, 2.0)(2.0, 4.0, 6.0)(2.0, 4.0, 6.0)(0.5, 1.0, 1.5)(-1.0, -2.0, -3.0)");
  // Dot is 1*3 + 2*2 + 3*1 = 10, right cross up is (0, 0, 1), and the length of (3, 4, 0) is 5.
  EXPECT_EQ(global("r2"), "10,(0.0, 0.0, 1.0),5");
  // In doubles 0.1 + 0.2 differs from 0.3 in the last digits; vector equality must not see that
  // difference.
  EXPECT_EQ(global("r3"), "truefalsetrue");
  // Reading `Vector3.zero` gives a separate value, so setting `z.x` does not spoil the constant.
  // `Lerp` limits its factor to 1, so a factor of 2 returns `b`.
  EXPECT_EQ(global("r4"), "0,(3.0, 2.0, 1.0),(0.0, 0.0, 1.0)");
  EXPECT_EQ(global("r5"), "(1.0, 2.0, 3.0)(7.0, 8.0, 9.0),123");
  EXPECT_EQ(global("r6"), "(3.0, 4.0)5(4.0, 5.0)5");
  // `flip` works on a copy, so `v2` is still (3, 4) afterwards. Vectors returned from C++ share
  // the metatable of those made in Lua, so the same operators apply to them.
  EXPECT_EQ(global("r7"), "(2.0, 2.0, 2.0)(4.0, 3.0)(3.0, 4.0)true");
  struct Case {
    const char* code;
    const char* expected;
  };
  // Types are matched strictly: a table with x, y and z fields is no Vector3, and the two vector
  // types do not convert into each other. For operators, the argument number is the operand's
  // position.
  const Case cases[] = {
      {"Vector3.New('a')", "bad argument #1 to 'New' (number expected, got string)"},
      {"local v = Vector3.New() + 1", "bad argument #2 to '+' (Vector3 expected, got number)"},
      {"local v = Vector3.New() * Vector3.New()", "bad argument #2 to '*' (number expected, got Vector3)"},
      {"local v = Vector3.Dot(Vector3.New(), Vector2.New())", "bad argument #2 to 'Dot' (Vector3 expected, got Vector2)"},
      {"local v = Vector3.New().w", "'Vector3' has no member 'w'"},
      {"Vector3.New().w = 1", "'Vector3' has no member 'w'"},
      {"local v = Vector2.nothing", "'Vector2' has no member 'nothing'"},
      {"Sprocket.mid(Vector3.New(), { x = 1, y = 2, z = 3 })", "bad argument #2 to 'mid' (Vector3 expected, got table)"},
      {"Sprocket.flip(Vector3.New())", "bad argument #1 to 'flip' (Vector2 expected, got Vector3)"},
  };
  for (const Case& c : cases) {
    const std::string message = errorOf(c.code);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.code << " -> " << message;
  }
}

}  // namespace
