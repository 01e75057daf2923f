// Every callback type scripts can create: made from Lua in both forms,
// called through the native callback with sample arguments of its kinds,
// what the function saw and what came back.
#include <gtest/gtest.h>

#include <set>

#include "ScriptBindTest.h"
#include "platform/engine/Engine.h"
#include "platform/lua/ApiReference.h"
#include "platform/lua/Bindings.h"
#include "platform/lua/Delegates.h"
#include "boot/ScriptFileLoader.h"

namespace {

using gh::script::testing::ScriptBindTest;

// The types of classes that later work binds (the engine's asset bundle):
// each needs its row once it is registered.
const std::set<std::string> kExpectedLater = {};

// Every test gets its own Lua state and engine, so the globals that kTable leaves behind (types,
// failures, checked) do not carry over from one test to the next.
class CallbackTypesTest : public ScriptBindTest {
 protected:
  gh::engine::Engine engine;  // for the components among the arguments
};

// Per type: the arguments a call passes (a Lua expression list), what the
// script function returns, and what the native caller must receive back
// (nil for types without a result). `calls` runs the whole table.
constexpr const char* kTable = R"lua(
  local stream = System.IO.MemoryStream.New()
  local bytes = ByteArray.New('ab')
  local t = { tag = 'table' }
  local holder = GameObject.New('holder')
  local u = int64.new('9007199254740993')  -- not exact as a double
  types = {
    -- general
    { 'System.Action', {} },
    { 'System.Action_int', {7} },
    { 'System.Action_int_int', {7, -3} },
    { 'System.Action_string_int', {'err', 4} },
    { 'System.Action_int_string', {4, 'text'} },
    { 'System.Action_int_ulong', {4, u} },
    { 'System.Action_ulong_string_string_int', {u, 'a', 'b', 5} },
    { 'System.Action_int_ulong_string', {1, u, 'path'} },
    { 'System.Action_string_string_bytes', {'e', 'tag', bytes} },
    { 'System.Action_string_string_IntPtr_int', {'e', 'tag', nil, 9} },
    { 'System.Action_YmStartSendData', {YmStartSendData.New()} },
    { 'System.Action_bool', {true} },
    { 'System.Action_string', {'s'} },
    { 'System.Action_string_INFO', {'e', Misc.INFO.New()} },
    { 'System.Func_bool', {}, true, true },
    { 'System.Predicate_int', {3}, true, true },
    { 'System.Comparison_int', {1, 2}, 2.9, 2 },
    { 'System.Func_int_int', {5}, -2.9, -2 },
    -- own classes
    { 'System.Action_string_string_INFO', {nil, 'tag', Misc.INFO.New()}, n = 3 },
    { 'AndroidZip.Complete', {'e', 'name', nil}, n = 3 },
    { 'AndroidHelper.READ_FILE_TYPE_PROXY', {'a.ab'}, 3.7, 3 },
    { 'System.Action_string_AssetBundle', {'a.ab', nil}, n = 2 },
    { 'Misc.CREATE_FILE', {'out.png', bytes} },
    { 'Misc.DEC', {bytes, 0, 2, bytes, 1, 1} },
    { 'Misc.DECH', {bytes, 1, 1, bytes, 0, 2} },
    { 'US.BF.STREAM_DECOMPRESS', {stream}, stream, stream },
    { 'US.BF.STREAM_DECOMPRESS_SIZE', {stream, int64.new(12)}, stream, stream },
    { 'ScriptFileLoader.READ_FILE_PROXY', {'main', 5}, nil, nil },
    { 'ScriptFileLoader.EXISTS_FILE_PROXY', {'main'}, true, true },
    { 'ScriptFileLoader.LUA_FILE_RAW', {'main'}, 'main.lua', 'main.lua' },
    -- UI events
    { 'UnityEngine.Events.UnityAction', {} },
    { 'UnityEngine.Events.UnityAction_int', {2} },
    { 'UnityEngine.Events.UnityAction_bool', {false} },
    { 'UnityEngine.Events.UnityAction_float', {1.5} },
    { 'UnityEngine.Events.UnityAction_string', {'x'} },
    { 'UnityEngine.Events.UnityAction_Vector2', {Vector2.New(1, 2)} },
    { 'UnityEngine.Events.UnityAction_Vector3', {Vector3.New(1, 2, 3)} },
    { 'UnityEngine.Events.UnityAction_LuaTable', {t} },
    { 'UnityEngine.Events.UnityAction_Collision', {Collision.New()} },
    { 'UnityEngine.Events.UnityAction_PointerEventData', {PointerEventData.New()} },
    { 'UnityEngine.Events.UnityAction_SpriteRenderer', {holder:AddComponent(typeof(SpriteRenderer))} },
    -- engine
    { 'UnityEngine.Events.UnityAction_Scene_LoadSceneMode', {Scene.New(), LoadSceneMode.Additive} },
    { 'UnityEngine.Events.UnityAction_Scene', {Scene.New()} },
    { 'UnityEngine.Events.UnityAction_Scene_Scene', {Scene.New(), Scene.New()} },
    { 'System.Action_AsyncOperation', {AsyncOperation.New()} },
    { 'Application.AdvertisingIdentifierCallback', {'id', true, ''} },
    { 'Application.LowMemoryCallback', {} },
    { 'Application.LogCallback', {'message', 'stack', LogType.Warning} },
    { 'Camera.CameraCallback', {holder:AddComponent(typeof(Camera))} },
    { 'Physics.ContactEventHandler', {PhysicsScene.New(), ModifiableContactPairs.New()} },
    { 'AudioClip.PCMReaderCallback', {FloatArray.New(4)} },
    { 'AudioClip.PCMSetPositionCallback', {128} },
    { 'Font.FontTextureRebuildCallback', {} },
    { 'System.Action_Font', {Font.New()} },
    { 'RectTransform.ReapplyDrivenProperties', {holder:AddComponent(typeof(RectTransform))} },
    { 'Canvas.WillRenderCanvases', {} },
    { 'InputField.OnValidateInput', {'ab', 2, 99}, 0x10041, 0x41 },
    { 'Spine.Unity.UpdateBonesDelegate', {Spine.Unity.SkeletonAnimation.New()} },
    { 'Spine.Unity.MeshGeneratorDelegate', {Spine.Unity.MeshGeneratorBuffers.New()} },
  }

  local function lookup(name)
    local v = _G
    for part in name:gmatch('[^.]+') do v = rawget(v, part) end
    return v
  end

  -- Values cross by identity (objects, tables), by value (numbers, strings,
  -- 64-bit values, vectors).
  local function same(a, b)
    if rawequal(a, b) then return true end
    local ta, tb = type(a), type(b)
    if ta == 'number' and tb == 'number' then return a == b end
    return (ta == 'userdata' or ta == 'table') and tostring(a) == tostring(b) and (getmetatable(a) == getmetatable(b))
      and (getmetatable(a) ~= nil and (rawget(getmetatable(a), '__name') == 'int64'
           or rawget(getmetatable(a), '__name') == 'Vector2' or rawget(getmetatable(a), '__name') == 'Vector3'))
  end

  failures = {}
  local function fail(name, what) failures[#failures + 1] = name .. ': ' .. what end

  checked = 0
  for _, row in ipairs(types) do
    local name, args, returned, expected = row[1], row[2], row[3], row[4]
    local n = row.n or table.maxn(args)
    local T = lookup(name)
    if T == nil then fail(name, 'not registered') else
      for _, form in ipairs({'plain', 'self'}) do
        local seen, seenSelf, count
        local cb
        if form == 'plain' then
          cb = T(function(...) seen = {...}; count = select('#', ...); return returned end)
        else
          local owner = {}
          cb = DelegateFactory.CreateDelegate(T, function(self, ...)
            seenSelf = rawequal(self, owner); seen = {...}; count = select('#', ...); return returned end, owner)
        end
        local ok, result = pcall(cb, unpack(args, 1, n))
        if not ok then fail(name, form .. ' call failed: ' .. tostring(result))
        elseif count ~= n then fail(name, form .. ' saw ' .. tostring(count) .. ' arguments, not ' .. n)
        else
          for i = 1, n do
            if not same(seen[i], args[i]) then
              fail(name, form .. ' argument ' .. i .. ' arrived as ' .. tostring(seen[i]) .. ', not ' .. tostring(args[i]))
            end
          end
          if form == 'self' and not seenSelf then fail(name, 'the self table did not come first') end
          if not rawequal(result, expected) and not same(result, expected) then
            fail(name, form .. ' result ' .. tostring(result) .. ', not ' .. tostring(expected))
          end
        end
      end
      -- nil gives the shared do-nothing callback: zero result, no error.
      local ok, zero = pcall(T(nil), unpack(args, 1, n))
      if not ok then fail(name, 'do-nothing failed: ' .. tostring(zero))
      elseif zero ~= nil and zero ~= false and zero ~= 0 and zero ~= '' then fail(name, 'do-nothing returned ' .. tostring(zero)) end
      if not rawequal(T(nil), T(nil)) and T(nil) ~= T(nil) then fail(name, 'two do-nothing callbacks') end
      checked = checked + 1
    end
  end
)lua";

// Each row's type is called three ways: made directly from a function, made by
// DelegateFactory.CreateDelegate with a self table, and made from nil. The first two must deliver
// every argument and convert the result as the row says; the third must return a zero value
// without an error. The script collects mismatches in `failures` instead of stopping, so one run
// reports them all.
TEST_F(CallbackTypesTest, EveryTypeCarriesItsArgumentsAndResult) {
  // Some rows pin down conversions: a returned 2.9 arrives as 2 and -2.9 as -2, so fractions are
  // cut towards zero, and 0x10041 arrives as 0x41, so only the low 16 bits remain. Rows whose last
  // argument is nil carry their own `n`, because table.maxn does not see a trailing nil: for
  // {'a.ab', nil} it gives 1, not 2.
  run(kTable);
  lua_getglobal(L(), "failures");
  const int n = static_cast<int>(lua_objlen(L(), -1));
  // Lua arrays start at 1. Each turn has to leave the stack as it found it, since index -1 means
  // the failures table only while nothing else lies above it.
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L(), -1, i);
    // ADD_FAILURE records the message and goes on, so every broken type is listed, not just the
    // first.
    ADD_FAILURE() << lua_tostring(L(), -1);
    lua_pop(L(), 1);
  }
  lua_pop(L(), 1);
  // The script counts only rows whose type it could look up, so a missing type lowers this number
  // as well as adding a failure.
  EXPECT_EQ(global("checked"), "59");
}

// The table above and the registry agree: every registered type is in the
// table, and with the expected-later ones there are 59.
TEST_F(CallbackTypesTest, TheTableCoversEveryRegisteredType) {
  // The whole table runs again because the `types` global exists only in the state of the test
  // that ran it. Mismatches in `failures` are left to the test above.
  run(kTable);
  // A set drops repeated names. As the other test counts 59 rows and this one needs 59 distinct
  // names, a row entered twice cannot hide a missing one.
  std::set<std::string> tabled;
  lua_getglobal(L(), "types");
  for (int i = 1; i <= static_cast<int>(lua_objlen(L(), -1)); ++i) {
    lua_rawgeti(L(), -1, i);
    // Index -1 is now the row that was just pushed, and its first element is the type's name.
    lua_rawgeti(L(), -1, 1);
    // The name is copied into the set before the pop, because the pointer from lua_tostring is
    // only sure to be valid while the string is on the stack.
    tabled.insert(lua_tostring(L(), -1));
    // Removes the name and its row together, so that the types table is on top again for the loop
    // condition.
    lua_pop(L(), 2);
  }
  lua_pop(L(), 1);
  std::set<std::string> registered;
  for (const auto& t : gh::lua::describeBindings(L()).callbackTypes) registered.insert(t.name);
  for (const std::string& name : registered)
    EXPECT_TRUE(tabled.count(name)) << name << " has no row";
  // The opposite direction catches a row whose type has been renamed or is no longer registered.
  for (const std::string& name : tabled) EXPECT_TRUE(registered.count(name)) << name << " is not registered";
  size_t later = 0;
  // Counts only the expected names that are still missing. Once such a type is registered it moves
  // from `later` to `registered`, and the sum stays the same. With the set empty, the registry
  // alone has to reach 59.
  for (const std::string& name : kExpectedLater) later += registered.count(name) ? 0 : 1;
  EXPECT_EQ(registered.size() + later, 59u);
}

// Calls from native code: a native address and a by-reference size.
TEST_F(CallbackTypesTest, NativeCallsPushAddressesAndNeverWriteBackReferences) {
  // The script functions copy what they receive into globals, which is how the native side below
  // can inspect it.
  run(R"(
    address = System.Action_string_string_IntPtr_int(function(e, tag, p, n) seenAddress = p; seenError = e; seenN = n end)
    hook = ScriptFileLoader.READ_FILE_PROXY(function(name, size) seenSize = size; return nil end)
  )");
  using Address = gh::Callback<void(std::optional<std::string>, std::string, uint8_t*, int32_t)>;
  lua_getglobal(L(), "address");
  // Turns the Lua value into a native callback, which is then called like any C++ function. The
  // global still refers to the value after the pop, so it cannot be collected before the call.
  Address call = gh::lua::Value<Address>::check(L(), -1);
  lua_pop(L(), 1);
  uint8_t buffer[4] = {};
  call(std::nullopt, "tag", buffer, 4);
  lua_getglobal(L(), "seenAddress");
  // lua_touserdata returns the stored pointer only for a light userdata; for a full one it would
  // return the address of Lua's own block. Equality therefore shows that the address itself was
  // passed, not a copy of the four bytes.
  EXPECT_EQ(lua_touserdata(L(), -1), buffer);
  lua_pop(L(), 1);
  EXPECT_EQ(global("seenError"), "nil");  // success passes nil, not ""

  using Hook = ScriptFileLoader::ReadHook;
  lua_getglobal(L(), "hook");
  Hook hook = gh::lua::Value<Hook>::check(L(), -1);
  lua_pop(L(), 1);
  // A value other than zero, so that a size which was cleared or overwritten by the call would
  // show below.
  int32_t size = 41;
  // The function returns nil, which reaches the native caller as a null pointer.
  EXPECT_EQ(hook("main", size), nullptr);
  // The script receives the number by value, so the caller's variable must come back unchanged
  // even though the hook takes it by reference.
  EXPECT_EQ(size, 41);
  EXPECT_EQ(global("seenSize"), "41");
}

}  // namespace
