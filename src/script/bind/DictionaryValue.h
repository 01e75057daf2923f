// Object dictionaries as script values: a Lua table per dictionary (string
// keys; 64-bit numbers as the host's 64-bit values, other numbers as
// numbers; booleans, strings, nested tables), and a list of them as an array
// table. Tables convert back the same way.
#pragma once

#include <vector>

#include "decode/ObjectDictionary.h"
#include "platform/lua/Bind.h"

namespace gh::script {

// Deeper nesting is refused rather than walked: a hostile type tree can nest
// far deeper than the Lua stack allows.
inline constexpr int kMaxDictionaryDepth = 200;

void pushDictionary(lua_State* L, const US::ObjectDictionary& dictionary);
US::DictionaryRef checkDictionary(lua_State* L, int idx);

}  // namespace gh::script

namespace gh::lua {

template <>
struct Value<US::DictionaryRef> {
  static bool is(lua_State* L, int idx) { return lua_isnil(L, idx) || lua_istable(L, idx); }
  static US::DictionaryRef check(lua_State* L, int idx) {
    if (lua_isnil(L, idx)) return nullptr;
    if (!lua_istable(L, idx)) throwTypeError(L, idx, expected());
    return gh::script::checkDictionary(L, idx);
  }
  static void push(lua_State* L, const US::DictionaryRef& value) {
    if (!value) {
      lua_pushnil(L);
      return;
    }
    gh::script::pushDictionary(L, *value);
  }
  static std::string expected() { return "dictionary table"; }
};

template <>
struct Value<std::vector<US::DictionaryRef>> {
  static bool is(lua_State* L, int idx) { return lua_isnil(L, idx) || lua_istable(L, idx); }
  static std::vector<US::DictionaryRef> check(lua_State* L, int idx);
  static void push(lua_State* L, const std::vector<US::DictionaryRef>& value);
  static std::string expected() { return "table of dictionary tables"; }
};

}  // namespace gh::lua
