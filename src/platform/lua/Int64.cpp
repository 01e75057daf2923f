// The 64-bit integer value type: a userdata holding an int64_t, with
// arithmetic (wrapping, like the native type), comparison, text conversion
// and conversion to a number. Scripts make one with int64.new(x) from a
// number, a decimal string or another int64.
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/lua/Bind.h"

namespace gh::lua {
namespace {

// Only the address counts: as a light userdata it is the registry key of the metatable, so it
// cannot collide with a string key.
const char kInt64Meta = 0;

void pushMeta(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kInt64Meta));
  lua_rawget(L, LUA_REGISTRYINDEX);
}

bool isBoxed(lua_State* L, int idx) {
  // When there is no metatable nothing is pushed, so this early return leaves the stack as it was.
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return false;
  pushMeta(L);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

// The operand at idx, or false when it is neither an int64 nor a number.
bool operand(lua_State* L, int idx, int64_t& out) {
  if (isBoxed(L, idx)) {
    std::memcpy(&out, lua_touserdata(L, idx), sizeof out);
    return true;
  }
  if (lua_type(L, idx) == LUA_TNUMBER) {
    const double n = lua_tonumber(L, idx);
    if (!std::isfinite(n) || std::fabs(n) >= 9.3e18) return false;
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    out = static_cast<int64_t>(n);
    return true;
  }
  return false;
}

// Lua calls an arithmetic metamethod when either operand has one, so the plain number of a mixed
// expression may be in slot 1 or 2. A bad operand raises a Lua error here, so callers can use a
// and b without a check.
void operands(lua_State* L, int64_t& a, int64_t& b) {
  if (!operand(L, 1, a) || !operand(L, 2, b))
    luaL_error(L, "int64 arithmetic on a %s value", luaL_typename(L, operand(L, 1, a) ? 2 : 1));
}

// Signed overflow is undefined in C++ while unsigned arithmetic wraps modulo 2^64, so the
// operators compute through u and return through s: the largest int64 plus 1 becomes the smallest.
uint64_t u(int64_t v) { return static_cast<uint64_t>(v); }
int64_t s(uint64_t v) { return static_cast<int64_t>(v); }

int add(lua_State* L) {
  int64_t a, b;
  operands(L, a, b);
  pushInt64(L, s(u(a) + u(b)));
  return 1;
}
int sub(lua_State* L) {
  int64_t a, b;
  operands(L, a, b);
  pushInt64(L, s(u(a) - u(b)));
  return 1;
}
int mul(lua_State* L) {
  int64_t a, b;
  operands(L, a, b);
  pushInt64(L, s(u(a) * u(b)));
  return 1;
}
int div(lua_State* L) {
  int64_t a, b;
  operands(L, a, b);
  if (b == 0) return luaL_error(L, "int64 division by zero");
  // The smallest int64 divided by -1 does not fit and can trap, so that divisor becomes a wrapping
  // negation. Other quotients truncate toward zero: -7 / 2 is -3.
  pushInt64(L, b == -1 ? s(0 - u(a)) : a / b);
  return 1;
}
int mod(lua_State* L) {
  int64_t a, b;
  operands(L, a, b);
  if (b == 0) return luaL_error(L, "int64 division by zero");
  // The remainder takes the sign of the dividend, so -7 % 2 is -1, where Lua's own numbers give 1.
  // Divisor -1 is answered directly for the same overflow as in div.
  pushInt64(L, b == -1 ? 0 : a % b);
  return 1;
}
int unm(lua_State* L) {
  int64_t a = 0;
  if (!operand(L, 1, a)) return luaL_error(L, "int64 arithmetic on a %s value", luaL_typename(L, 1));
  pushInt64(L, s(0 - u(a)));
  return 1;
}
int eq(lua_State* L) {
  int64_t a, b;
  // An operand that is no integer makes the result false instead of an error, and a and b are read
  // only after both were set.
  lua_pushboolean(L, operand(L, 1, a) && operand(L, 2, b) && a == b);
  return 1;
}
int lt(lua_State* L) {
  int64_t a, b;
  operands(L, a, b);
  lua_pushboolean(L, a < b);
  return 1;
}
int le(lua_State* L) {
  int64_t a, b;
  operands(L, a, b);
  lua_pushboolean(L, a <= b);
  return 1;
}

void pushText(lua_State* L, int64_t v) {
  // The longest text, "-9223372036854775808", has 20 characters, so the buffer suffices; to_chars
  // writes no terminator, hence the explicit length.
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  lua_pushlstring(L, text, static_cast<size_t>(end - text));
}

int toString(lua_State* L) {
  int64_t v = 0;
  if (!operand(L, 1, v)) return luaL_error(L, "bad argument #1 to 'tostring' (int64 expected, got %s)", luaL_typename(L, 1));
  pushText(L, v);
  return 1;
}

int concat(lua_State* L) {
  for (int i = 1; i <= 2; ++i) {
    // Boxed operands become text in their own slots, keeping the order; left boxed, they would
    // send lua_concat back into this metamethod.
    if (isBoxed(L, i)) {
      int64_t v = 0;
      operand(L, i, v);
      pushText(L, v);
      lua_replace(L, i);
    }
  }
  lua_concat(L, 2);
  return 1;
}

int toNumber(lua_State* L) {
  int64_t v = 0;
  if (!operand(L, 1, v)) return luaL_error(L, "bad argument #1 to 'tonumber' (int64 expected, got %s)", luaL_typename(L, 1));
  // A double is exact only up to 2^53: 9007199254740993 comes out as 9007199254740992.
  lua_pushnumber(L, static_cast<lua_Number>(v));
  return 1;
}

int create(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    int64_t v = 0;
    const auto [end, error] = std::from_chars(text, text + length, v);
    // The whole text must be used: "12x" stops early, while "+5", " 5" and values outside the
    // 64-bit range are refused.
    if (error != std::errc() || end != text + length)
      return luaL_error(L, "bad argument #1 to 'new' (not a 64-bit integer: '%s')", text);
    pushInt64(L, v);
    return 1;
  }
  int64_t v = 0;
  if (!operand(L, 1, v)) return luaL_error(L, "bad argument #1 to 'new' (number, string or int64 expected, got %s)", luaL_typename(L, 1));
  pushInt64(L, v);
  return 1;
}

}  // namespace

bool isInt64(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER || isBoxed(L, idx); }

int64_t checkInt64(lua_State* L, int idx) {
  int64_t v = 0;
  if (!operand(L, idx, v)) throwTypeError(L, idx, "int64");
  return v;
}

// Needs installInt64 to have run on this state: without the registered metatable the new userdata
// would not be recognized by isBoxed.
void pushInt64(lua_State* L, int64_t value) {
  void* memory = lua_newuserdata(L, sizeof value);
  std::memcpy(memory, &value, sizeof value);
  pushMeta(L);
  lua_setmetatable(L, -2);
}

void installInt64(lua_State* L) {
  StackGuard guard(L);
  lua_newtable(L);
  const luaL_Reg meta[] = {{"__add", add}, {"__sub", sub}, {"__mul", mul}, {"__div", div},
                           {"__mod", mod}, {"__unm", unm}, {"__eq", eq},   {"__lt", lt},
                           {"__le", le},   {"__tostring", toString},       {"__concat", concat},
                           {nullptr, nullptr}};
  luaL_register(L, nullptr, meta);
  lua_pushliteral(L, "int64");
  lua_setfield(L, -2, "__name");
  // This table as __index lets scripts write v:tonumber() and v:tostring().
  lua_newtable(L);
  lua_pushcfunction(L, toNumber);
  lua_setfield(L, -2, "tonumber");
  lua_pushcfunction(L, toString);
  lua_setfield(L, -2, "tostring");
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, const_cast<char*>(&kInt64Meta));
  // lua_rawset expects the key below the value, so the key moves under the finished metatable.
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);

  lua_newtable(L);
  const luaL_Reg functions[] = {{"new", create}, {"tonumber", toNumber}, {"tostring", toString}, {nullptr, nullptr}};
  luaL_register(L, nullptr, functions);
  lua_setglobal(L, "int64");
}

}  // namespace gh::lua
