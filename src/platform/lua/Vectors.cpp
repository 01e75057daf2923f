// Vector2 and Vector3: the engine's vector values as Lua tables {x, y[, z]}
// under one metatable per kind. The arithmetic is Lua, so that the JIT
// compiles it inline with the scripts that use it; the host converts
// tables of these metatables to and from engine::Vector2 / Vector3.
#include "platform/lua/Bind.h"
#include "platform/lua/Guard.h"

namespace gh::lua {
namespace {

// Only the address counts: as a light userdata it is the registry key of the Vector2 metatable,
// which no string key can clash with. The two kinds stay apart although both bytes hold 0, because
// distinct objects have distinct addresses.
const char kVector2Meta = 0;
const char kVector3Meta = 0;

// Returns Vector2, its instance metatable, Vector3, its instance metatable.
// Like the engine's, == is approximate (squared distance below 1e-10) and
// the text form has one decimal: "(1.0, 2.0, 3.0)".
const char kVectorsChunk[] = R"lua(
local sqrt, fmt, type, error, tostring, rawget, setmetatable, getmetatable =
  math.sqrt, string.format, type, error, tostring, rawget, setmetatable, getmetatable

local function typeName(v)
  local mt = getmetatable(v)
  return type(mt) == 'table' and rawget(mt, '__name') or type(v)
end

local function number(op, i, v)
  if type(v) ~= 'number' then
    error(fmt("bad argument #%d to '%s' (number expected, got %s)", i, op, typeName(v)), 3)
  end
  return v
end

local function clamp01(t) return t < 0 and 0 or (t > 1 and 1 or t) end

local function makeClass(name, mt, V, getters, statics)
  local function check(op, i, v)
    if getmetatable(v) ~= mt then
      error(fmt("bad argument #%d to '%s' (%s expected, got %s)", i, op, name, typeName(v)), 3)
    end
    return v
  end
  mt.__name = name
  mt.__index = function(v, k)
    local m = rawget(V, k)
    if m ~= nil then return m end
    local g = getters[k]
    if g ~= nil then return g(v) end
    error(fmt("'%s' has no member '%s'", name, tostring(k)), 2)
  end
  mt.__newindex = function(_, k)
    error(fmt("'%s' has no member '%s'", name, tostring(k)), 2)
  end
  setmetatable(V, {
    __name = name,
    __tostring = function() return name end,
    __index = function(_, k)
      local s = statics[k]
      if s ~= nil then return s() end
      error(fmt("'%s' has no member '%s'", name, tostring(k)), 2)
    end,
  })
  return check
end

-- Vector2 ---------------------------------------------------------------------

local mt2, V2 = {}, {}
local function new2(x, y) return setmetatable({ x = x, y = y }, mt2) end
local check2 = makeClass('Vector2', mt2, V2, {
  magnitude = function(v) return sqrt(v.x * v.x + v.y * v.y) end,
  sqrMagnitude = function(v) return v.x * v.x + v.y * v.y end,
  normalized = function(v)
    local m = sqrt(v.x * v.x + v.y * v.y)
    if m > 1e-5 then return new2(v.x / m, v.y / m) end
    return new2(0, 0)
  end,
}, {
  zero = function() return new2(0, 0) end,
  one = function() return new2(1, 1) end,
  up = function() return new2(0, 1) end,
  down = function() return new2(0, -1) end,
  left = function() return new2(-1, 0) end,
  right = function() return new2(1, 0) end,
})

-- Missing coordinates are 0: Vector2.New() is the zero vector.
function V2.New(x, y) return new2(number('New', 1, x or 0), number('New', 2, y or 0)) end
function V2.Set(v, x, y) check2('Set', 1, v); v.x, v.y = number('Set', 2, x), number('Set', 3, y) end
function V2.Clone(v) check2('Clone', 1, v); return new2(v.x, v.y) end
function V2.Dot(a, b) check2('Dot', 1, a); check2('Dot', 2, b); return a.x * b.x + a.y * b.y end
function V2.Distance(a, b)
  check2('Distance', 1, a); check2('Distance', 2, b)
  local dx, dy = a.x - b.x, a.y - b.y
  return sqrt(dx * dx + dy * dy)
end
function V2.Lerp(a, b, t)
  check2('Lerp', 1, a); check2('Lerp', 2, b)
  t = clamp01(number('Lerp', 3, t))
  return new2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t)
end

mt2.__add = function(a, b) check2('+', 1, a); check2('+', 2, b); return new2(a.x + b.x, a.y + b.y) end
mt2.__sub = function(a, b) check2('-', 1, a); check2('-', 2, b); return new2(a.x - b.x, a.y - b.y) end
mt2.__unm = function(a) return new2(-a.x, -a.y) end
mt2.__mul = function(a, b)
  if type(a) == 'number' then a, b = b, a end
  check2('*', 1, a)
  b = number('*', 2, b)
  return new2(a.x * b, a.y * b)
end
mt2.__div = function(a, b) check2('/', 1, a); b = number('/', 2, b); return new2(a.x / b, a.y / b) end
mt2.__eq = function(a, b)
  local dx, dy = a.x - b.x, a.y - b.y
  return dx * dx + dy * dy < 1e-10
end
mt2.__tostring = function(v) return fmt('(%.1f, %.1f)', v.x, v.y) end

-- Vector3 ---------------------------------------------------------------------

local mt3, V3 = {}, {}
local function new3(x, y, z) return setmetatable({ x = x, y = y, z = z }, mt3) end
local check3 = makeClass('Vector3', mt3, V3, {
  magnitude = function(v) return sqrt(v.x * v.x + v.y * v.y + v.z * v.z) end,
  sqrMagnitude = function(v) return v.x * v.x + v.y * v.y + v.z * v.z end,
  normalized = function(v)
    local m = sqrt(v.x * v.x + v.y * v.y + v.z * v.z)
    if m > 1e-5 then return new3(v.x / m, v.y / m, v.z / m) end
    return new3(0, 0, 0)
  end,
}, {
  zero = function() return new3(0, 0, 0) end,
  one = function() return new3(1, 1, 1) end,
  up = function() return new3(0, 1, 0) end,
  down = function() return new3(0, -1, 0) end,
  left = function() return new3(-1, 0, 0) end,
  right = function() return new3(1, 0, 0) end,
  forward = function() return new3(0, 0, 1) end,
  back = function() return new3(0, 0, -1) end,
})

function V3.New(x, y, z)
  return new3(number('New', 1, x or 0), number('New', 2, y or 0), number('New', 3, z or 0))
end
function V3.Set(v, x, y, z)
  check3('Set', 1, v)
  v.x, v.y, v.z = number('Set', 2, x), number('Set', 3, y), number('Set', 4, z)
end
function V3.Clone(v) check3('Clone', 1, v); return new3(v.x, v.y, v.z) end
function V3.Dot(a, b) check3('Dot', 1, a); check3('Dot', 2, b); return a.x * b.x + a.y * b.y + a.z * b.z end
function V3.Cross(a, b)
  check3('Cross', 1, a); check3('Cross', 2, b)
  return new3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end
function V3.Distance(a, b)
  check3('Distance', 1, a); check3('Distance', 2, b)
  local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
  return sqrt(dx * dx + dy * dy + dz * dz)
end
function V3.Lerp(a, b, t)
  check3('Lerp', 1, a); check3('Lerp', 2, b)
  t = clamp01(number('Lerp', 3, t))
  return new3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t)
end

mt3.__add = function(a, b)
  check3('+', 1, a); check3('+', 2, b)
  return new3(a.x + b.x, a.y + b.y, a.z + b.z)
end
mt3.__sub = function(a, b)
  check3('-', 1, a); check3('-', 2, b)
  return new3(a.x - b.x, a.y - b.y, a.z - b.z)
end
mt3.__unm = function(a) return new3(-a.x, -a.y, -a.z) end
mt3.__mul = function(a, b)
  if type(a) == 'number' then a, b = b, a end
  check3('*', 1, a)
  b = number('*', 2, b)
  return new3(a.x * b, a.y * b, a.z * b)
end
mt3.__div = function(a, b)
  check3('/', 1, a)
  b = number('/', 2, b)
  return new3(a.x / b, a.y / b, a.z / b)
end
mt3.__eq = function(a, b)
  local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
  return dx * dx + dy * dy + dz * dz < 1e-10
end
mt3.__tostring = function(v) return fmt('(%.1f, %.1f, %.1f)', v.x, v.y, v.z) end

return V2, mt2, V3, mt3
)lua";

// Recognises a vector by the identity of its metatable, not by its fields: a plain {x = 1, y = 2}
// is refused. The stack ends at the height it had.
bool hasMeta(lua_State* L, int idx, const char* key) {
  // lua_getmetatable pushes nothing when there is no metatable, so returning here leaves the stack
  // balanced. idx may be negative, as both uses come before the first push.
  if (!lua_istable(L, idx) || !lua_getmetatable(L, idx)) return false;
  lua_pushlightuserdata(L, const_cast<char*>(key));
  // Replaces the key with the registered metatable. Before installVectors has run this gives nil,
  // which equals no table, so the answer is then false.
  lua_rawget(L, LUA_REGISTRYINDEX);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

// idx must be absolute: the name is pushed before the table is read, which would shift a negative
// index by one.
float component(lua_State* L, int idx, const char* name) {
  lua_pushstring(L, name);
  // A raw read, because the metatable's __index raises a Lua error for an absent coordinate. Here
  // a coordinate that a script has set to nil simply reads as nil.
  lua_rawget(L, idx);
  // nil becomes 0. Lua's double is narrowed to float, so 0.1 does not survive a trip through the
  // engine type exactly.
  const float value = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return value;
}

// Leaves one new table on the stack, with the metatable registered under key. installVectors must
// have run first, or the table gets no metatable and hasMeta will not accept it.
void pushVector(lua_State* L, const char* key, std::initializer_list<std::pair<const char*, float>> parts) {
  lua_createtable(L, 0, static_cast<int>(parts.size()));
  for (const auto& [name, value] : parts) {
    lua_pushnumber(L, value);
    // The fields go in while the table is still plain. With the metatable already set,
    // lua_setfield would reach its __newindex, which raises an error for a new key.
    lua_setfield(L, -2, name);
  }
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_setmetatable(L, -2);
}

}  // namespace

// Needs the standard libraries open, since the chunk reads math.sqrt and string.format as it
// loads, and must come before vectors are pushed or checked. A second run would register new
// metatables, and vectors made before it would no longer be recognised.
void installVectors(lua_State* L) {
  StackGuard guard(L);
  // sizeof counts the literal's closing NUL, hence the - 1. The "=" makes Lua show the chunk name
  // as plain "vectors" in messages.
  if (luaL_loadbuffer(L, kVectorsChunk, sizeof kVectorsChunk - 1, "=vectors") != 0) {
    // The text is taken into the exception before the pop, after which Lua may collect the message
    // string.
    ScriptError error(describeValue(L, -1));
    lua_pop(L, 1);
    throw error;
  }
  // Leaves the chunk's four results in return order: Vector2, its metatable, Vector3, its
  // metatable. The last one is on top, so the steps below unpack them backwards, and a change to
  // the chunk's return line must be matched here.
  protectedCall(L, 0, 4);
  lua_pushlightuserdata(L, const_cast<char*>(&kVector3Meta));
  // Moves the key below the metatable, the order lua_rawset expects; that call then pops both and
  // uncovers the Vector3 class table for lua_setglobal.
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_setglobal(L, "Vector3");
  lua_pushlightuserdata(L, const_cast<char*>(&kVector2Meta));
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  // Takes the last of the four results, which brings the stack back to its starting height.
  lua_setglobal(L, "Vector2");
}

bool Value<engine::Vector2>::is(lua_State* L, int idx) { return hasMeta(L, idx, &kVector2Meta); }

// Copies the coordinates out, so the engine value has no further tie to the script's table.
engine::Vector2 Value<engine::Vector2>::check(lua_State* L, int idx) {
  if (!is(L, idx)) throwTypeError(L, idx, expected());
  // component() needs an index that survives a push. With five values on the stack, -2 becomes 5 -
  // 2 + 1 = 4, the same slot counted from the bottom.
  const int abs = idx > 0 ? idx : lua_gettop(L) + idx + 1;
  return {component(L, abs, "x"), component(L, abs, "y")};
}

// Each push makes a fresh table, so a script that changes its x or y leaves the engine's value as
// it was.
void Value<engine::Vector2>::push(lua_State* L, const engine::Vector2& value) {
  pushVector(L, &kVector2Meta, {{"x", value.x}, {"y", value.y}});
}

bool Value<engine::Vector3>::is(lua_State* L, int idx) { return hasMeta(L, idx, &kVector3Meta); }

engine::Vector3 Value<engine::Vector3>::check(lua_State* L, int idx) {
  // A Vector2 is refused here rather than read with z as 0, because its metatable is a different
  // one.
  if (!is(L, idx)) throwTypeError(L, idx, expected());
  const int abs = idx > 0 ? idx : lua_gettop(L) + idx + 1;
  return {component(L, abs, "x"), component(L, abs, "y"), component(L, abs, "z")};
}

// Widening float to double is exact, but shows the float's rounding: 0.1f reaches the script as
// about 0.100000001.
void Value<engine::Vector3>::push(lua_State* L, const engine::Vector3& value) {
  pushVector(L, &kVector3Meta, {{"x", value.x}, {"y", value.y}, {"z", value.z}});
}

}  // namespace gh::lua
