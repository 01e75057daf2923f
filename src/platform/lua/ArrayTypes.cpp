// The native arrays scripts see, one kind for every element type: indexed
// from 0, with `Length` and `#`.
// - byte[] over gh::ByteArray: made by ByteArray.New(n) (zero-filled) or
//   ByteArray.New(text), and converted from a Lua string wherever an array
//   is expected. Writing an element stores the number's low 8 bits.
// - string[] over gh::StringArray: made by StringArray.New(n) (empty
//   strings) or StringArray.New(table), converted from a Lua list wherever
//   an array is expected; ToTable() gives a 1-based Lua copy.
// - float[] (audio sample buffers): made by FloatArray.New(n) (zeros).
#include "platform/lua/Bind.h"

namespace gh::lua {
namespace {

template <class E>
struct Element;

template <>
struct Element<uint8_t> {
  static void push(lua_State* L, uint8_t value) { lua_pushinteger(L, value); }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static uint8_t read(lua_State* L, int idx) {
    return static_cast<uint8_t>(Value<int32_t>::fromNumber(lua_tonumber(L, idx)) & 0xFF);
  }
  static constexpr const char* kExpected = "number";
};

template <>
struct Element<std::string> {
  static void push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string read(lua_State* L, int idx) {
    size_t length = 0;
    const char* s = lua_tolstring(L, idx, &length);
    return std::string(s, length);
  }
  static constexpr const char* kExpected = "string";
};

template <>
struct Element<float> {
  static void push(lua_State* L, float value) { lua_pushnumber(L, value); }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static float read(lua_State* L, int idx) { return static_cast<float>(lua_tonumber(L, idx)); }
  static constexpr const char* kExpected = "number";
};

template <class E>
std::vector<E>& arrayAt(lua_State* L) {
  return *static_cast<std::vector<E>*>(static_cast<ObjectBox*>(lua_touserdata(L, 1))->object);
}

// The element index of the number at stack index 2, or a Lua error (raised
// here, where no C++ object is live).
size_t elementIndex(lua_State* L, size_t length) {
  const double index = lua_tonumber(L, 2);
  if (!(index >= 0 && index < static_cast<double>(length)) || index != static_cast<double>(static_cast<size_t>(index))) {
    lua_pushstring(L, format(msg::kIndexOutOfRange, {describeValue(L, 2), std::to_string(length)}).c_str());
    lua_error(L);
  }
  return static_cast<size_t>(index);
}

// Numeric keys are elements; other keys go to the class's own __index
// (upvalue 1).
template <class E>
int arrayIndex(lua_State* L) {
  if (lua_type(L, 2) == LUA_TNUMBER) {
    const std::vector<E>& elements = arrayAt<E>(L);
    Element<E>::push(L, elements[elementIndex(L, elements.size())]);
    return 1;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 2, 1);
  return 1;
}

template <class E>
int arrayNewIndex(lua_State* L) {
  if (lua_type(L, 2) == LUA_TNUMBER) {
    std::vector<E>& elements = arrayAt<E>(L);
    const size_t index = elementIndex(L, elements.size());
    if (!Element<E>::is(L, 3)) {
      lua_pushstring(L, format(msg::kExpected, {Element<E>::kExpected, luaL_typename(L, 3)}).c_str());
      return lua_error(L);
    }
    elements[index] = Element<E>::read(L, 3);
    return 0;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 3, 0);
  return 0;
}

template <class E>
int arrayLength(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(arrayAt<E>(L).size()));
  return 1;
}

void wrapMetamethod(lua_State* L, const char* name, lua_CFunction wrapper) {
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, wrapper, 1);
  lua_setfield(L, -2, name);
}

// Gives the instances of the class bound for std::vector<E> their element
// access and their script-visible type name.
template <class E>
void installElementAccess(lua_State* L, const char* typeName) {
  using Array = std::vector<E>;
  ClassTag<Array>::name = typeName;
  lua_pushlightuserdata(L, const_cast<char*>(&ClassTag<Array>::id));
  lua_rawget(L, LUA_REGISTRYINDEX);
  wrapMetamethod(L, "__index", arrayIndex<E>);
  wrapMetamethod(L, "__newindex", arrayNewIndex<E>);
  lua_pushcfunction(L, arrayLength<E>);
  lua_setfield(L, -2, "__len");
  lua_pushstring(L, typeName);
  lua_setfield(L, -2, "__name");
  lua_pop(L, 1);
}

int32_t checkedLength(int32_t length) {
  if (length < 0) throw std::invalid_argument("negative array length");
  return length;
}

}  // namespace

void installByteArray(lua_State* L) {
  StackGuard guard(L);
  ClassBuilder<Bytes>(L, "ByteArray")
      .staticFunction(
          "New", [](int32_t length) { return makeByteArray(static_cast<size_t>(checkedLength(length))); },
          [](std::string text) { return makeByteArray(Bytes(text.begin(), text.end())); })
      .property("Length", [](Bytes& bytes) { return static_cast<int32_t>(bytes.size()); })
      .method("ToLuaString", [](Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); });
  installElementAccess<uint8_t>(L, "byte[]");
}

void installStringArray(lua_State* L) {
  StackGuard guard(L);
  ClassBuilder<Strings>(L, "StringArray")
      .staticFunction(
          "New", [](int32_t length) { return makeStringArray(Strings(static_cast<size_t>(checkedLength(length)))); },
          [](std::vector<std::string> strings) { return makeStringArray(std::move(strings)); })
      .property("Length", [](Strings& strings) { return static_cast<int32_t>(strings.size()); })
      .method("ToTable", [](Strings& strings) { return strings; });
  installElementAccess<std::string>(L, "string[]");
}

void installFloatArray(lua_State* L) {
  StackGuard guard(L);
  ClassBuilder<std::vector<float>>(L, "FloatArray")
      .staticFunction("New",
                      [](int32_t length) {
                        return std::make_shared<std::vector<float>>(static_cast<size_t>(checkedLength(length)));
                      })
      .property("Length", [](std::vector<float>& values) { return static_cast<int32_t>(values.size()); });
  installElementAccess<float>(L, "float[]");
}

}  // namespace gh::lua
