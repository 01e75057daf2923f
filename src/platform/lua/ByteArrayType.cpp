// The byte array scripts see: one native array over gh::ByteArray, indexed
// from 0, with `Length`; made by ByteArray.New(n) (zero-filled) or
// ByteArray.New(text), and converted from a Lua string wherever an array is
// expected. Writing an element stores the number's low 8 bits.
#include "platform/lua/Bind.h"

namespace gh::lua {
namespace {

Bytes& arrayAt(lua_State* L) { return *static_cast<Bytes*>(static_cast<ObjectBox*>(lua_touserdata(L, 1))->object); }

// Numeric keys are elements; other keys go to the class's own __index
// (upvalue 1).
int arrayIndex(lua_State* L) {
  // Tests the exact type, so a numeric string such as "1" is not taken for an element and goes to
  // the class lookup.
  if (lua_type(L, 2) == LUA_TNUMBER) {
    const Bytes& bytes = arrayAt(L);
    const double index = lua_tonumber(L, 2);
    // The range test is negated so that NaN fails it too, and it comes first so that the cast to
    // size_t sees only values in range. With 4 bytes, 3 passes, -1 and 4 fail the range, and 1.5
    // fails because the cast gives 1.
    if (!(index >= 0 && index < static_cast<double>(bytes.size())) || index != static_cast<double>(static_cast<size_t>(index))) {
      lua_pushstring(L, format(msg::kIndexOutOfRange, {describeValue(L, 2), std::to_string(bytes.size())}).c_str());
      return lua_error(L);
    }
    lua_pushinteger(L, bytes[static_cast<size_t>(index)]);
    return 1;
  }
  // Puts the class's handler below the object and the key, the order lua_call needs.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 2, 1);
  return 1;
}

int arrayNewIndex(lua_State* L) {
  if (lua_type(L, 2) == LUA_TNUMBER) {
    Bytes& bytes = arrayAt(L);
    const double index = lua_tonumber(L, 2);
    if (!(index >= 0 && index < static_cast<double>(bytes.size())) || index != static_cast<double>(static_cast<size_t>(index))) {
      lua_pushstring(L, format(msg::kIndexOutOfRange, {describeValue(L, 2), std::to_string(bytes.size())}).c_str());
      return lua_error(L);
    }
    if (lua_type(L, 3) != LUA_TNUMBER) {
      lua_pushstring(L, format(msg::kExpected, {"number", luaL_typename(L, 3)}).c_str());
      return lua_error(L);
    }
    // Keeps the low byte: 300 is 0x12C and is stored as 0x2C, which is 44.
    bytes[static_cast<size_t>(index)] = static_cast<uint8_t>(Value<int32_t>::fromNumber(lua_tonumber(L, 3)) & 0xFF);
    return 0;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 3, 0);
  return 0;
}

int arrayLength(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(arrayAt(L).size()));
  return 1;
}

// Expects the metatable on top of the stack and leaves it there. The present metamethod becomes
// the wrapper's upvalue 1, so the class must be built first, and a second run would wrap the
// wrapper.
void wrapMetamethod(lua_State* L, const char* name, lua_CFunction wrapper) {
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, wrapper, 1);
  lua_setfield(L, -2, name);
}

}  // namespace

void installByteArray(lua_State* L) {
  StackGuard guard(L);
  ClassBuilder<Bytes>(L, "ByteArray")
      .staticFunction(
          "New", [](int32_t length) {
            // Checked before the cast, which would turn -1 into the largest size_t.
            if (length < 0) throw std::invalid_argument("negative array length");
            return makeByteArray(static_cast<size_t>(length));
          },
          [](std::string text) { return makeByteArray(Bytes(text.begin(), text.end())); })
      .property("Length", [](Bytes& bytes) { return static_cast<int32_t>(bytes.size()); })
      .method("ToLuaString", [](Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); });
  ClassTag<Bytes>::name = "byte[]";
  // The class's metatable lies in the registry under the address of its tag; it stays on top for
  // the edits below.
  lua_pushlightuserdata(L, const_cast<char*>(&ClassTag<Bytes>::id));
  lua_rawget(L, LUA_REGISTRYINDEX);
  wrapMetamethod(L, "__index", arrayIndex);
  wrapMetamethod(L, "__newindex", arrayNewIndex);
  lua_pushcfunction(L, arrayLength);
  lua_setfield(L, -2, "__len");
  lua_pushliteral(L, "byte[]");
  lua_setfield(L, -2, "__name");
  lua_pop(L, 1);
}

}  // namespace gh::lua
