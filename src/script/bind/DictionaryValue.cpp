#include "script/bind/DictionaryValue.h"

#include <stdexcept>
#include <string>

namespace gh::script {
namespace {

void push(lua_State* L, const US::ObjectDictionary& dictionary, int depth) {
  if (depth > kMaxDictionaryDepth)
    throw std::runtime_error("the dictionary nests deeper than " + std::to_string(kMaxDictionaryDepth) + " levels");
  if (!lua_checkstack(L, 3)) throw std::runtime_error("no Lua stack left for the dictionary");
  lua_createtable(L, 0, static_cast<int>(dictionary.size()));
  for (const auto& [key, value] : dictionary) {
    lua_pushlstring(L, key.data(), key.size());
    std::visit(
        [L, depth](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, US::DictionaryRef>) {
            if (v) {
              push(L, *v, depth + 1);
            } else {
              lua_newtable(L);
            }
          } else if constexpr (std::is_same_v<V, std::string>) {
            lua_pushlstring(L, v.data(), v.size());
          } else if constexpr (std::is_same_v<V, bool>) {
            lua_pushboolean(L, v);
          } else if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, uint64_t>) {
            gh::lua::pushInt64(L, static_cast<int64_t>(v));
          } else {
            lua_pushnumber(L, static_cast<lua_Number>(v));
          }
        },
        value);
    lua_rawset(L, -3);
  }
}

US::DictionaryRef check(lua_State* L, int idx, int depth) {
  if (depth > kMaxDictionaryDepth)
    throw std::runtime_error("the table nests deeper than " + std::to_string(kMaxDictionaryDepth) + " levels");
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  if (!lua_checkstack(L, 3)) throw std::runtime_error("no Lua stack left for the table");
  US::DictionaryRef out = US::ObjectDictionary::make();
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    if (lua_type(L, -2) != LUA_TSTRING) {
      lua_pop(L, 2);
      throw std::runtime_error("dictionary keys must be strings");
    }
    const std::string key = lua_tostring(L, -2);
    US::ObjectValue value;
    try {
      switch (lua_type(L, -1)) {
        case LUA_TNUMBER: value = static_cast<double>(lua_tonumber(L, -1)); break;
        case LUA_TBOOLEAN: value = lua_toboolean(L, -1) != 0; break;
        case LUA_TSTRING: value = std::string(lua_tostring(L, -1)); break;
        case LUA_TTABLE: value = check(L, -1, depth + 1); break;
        default:
          if (!gh::lua::isInt64(L, -1)) throw std::runtime_error("dictionary value '" + key + "' is not a number, boolean, string or table");
          value = gh::lua::checkInt64(L, -1);
      }
    } catch (...) {
      lua_pop(L, 2);
      throw;
    }
    out->set(key, std::move(value));
    lua_pop(L, 1);
  }
  return out;
}

}  // namespace

void pushDictionary(lua_State* L, const US::ObjectDictionary& dictionary) {
  const int top = lua_gettop(L);
  try {
    push(L, dictionary, 0);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

US::DictionaryRef checkDictionary(lua_State* L, int idx) { return check(L, idx, 0); }

}  // namespace gh::script

namespace gh::lua {

std::vector<US::DictionaryRef> Value<std::vector<US::DictionaryRef>>::check(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return {};
  if (!lua_istable(L, idx)) throwTypeError(L, idx, expected());
  std::vector<US::DictionaryRef> out;
  const size_t count = lua_objlen(L, idx);
  for (size_t i = 1; i <= count; ++i) {
    lua_rawgeti(L, idx, static_cast<int>(i));
    try {
      out.push_back(Value<US::DictionaryRef>::check(L, -1));
    } catch (...) {
      lua_pop(L, 1);
      throw;
    }
    lua_pop(L, 1);
  }
  return out;
}

void Value<std::vector<US::DictionaryRef>>::push(lua_State* L, const std::vector<US::DictionaryRef>& value) {
  lua_createtable(L, static_cast<int>(value.size()), 0);
  try {
    for (size_t i = 0; i < value.size(); ++i) {
      Value<US::DictionaryRef>::push(L, value[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  } catch (...) {
    lua_pop(L, 1);
    throw;
  }
}

}  // namespace gh::lua
