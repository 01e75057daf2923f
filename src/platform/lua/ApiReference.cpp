/*
 * Lists the bound classes and callback types by walking tables outwards from the globals.
 * describeBindings() keeps a queue of name paths and looks each one up afresh, so no Lua value has
 * to stay on the stack between rounds. Each table found is sorted by its metatable and marker
 * fields into callback type, class, namespace or something to ignore; classes and namespaces are
 * queued in turn. Results are sorted at the end, because Lua's table order is unspecified.
 */
#include "platform/lua/ApiReference.h"

#include <algorithm>
#include <deque>
#include <set>

#include "platform/lua/Guard.h"
#include "platform/lua/Lua.h"

namespace gh::lua {
namespace {

using Path = std::vector<std::string>;

std::string joined(const Path& path) {
  std::string out;
  for (const std::string& part : path) out += (out.empty() ? "" : ".") + part;
  return out;
}

// Pushes the table at `path` from the globals (raw reads: class tables
// raise errors on unknown keys).
void pushPath(lua_State* L, const Path& path) {
  // Each step replaces the parent table with its child, so exactly one value is left; an empty
  // path leaves the globals table itself.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  for (const std::string& part : path) {
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
  }
}

// `idx` must be absolute, because the key is pushed before the table is read. A missing or
// non-string value gives "".
std::string stringField(lua_State* L, int idx, const char* key) {
  lua_pushstring(L, key);
  lua_rawget(L, idx);
  std::string out = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  return out;
}

bool isCallbackType(lua_State* L, int idx) {
  lua_pushliteral(L, "__delegate");
  lua_rawget(L, idx);
  const bool is = lua_islightuserdata(L, -1);
  lua_pop(L, 1);
  return is;
}

// Pushes the member list of the class table at idx and returns true, or
// pushes nothing and returns false for other tables.
bool pushMembers(lua_State* L, int idx) {
  if (!lua_getmetatable(L, idx)) return false;
  lua_pushliteral(L, "__members");
  lua_rawget(L, -2);
  // Drops the metatable from under the value, leaving one slot to return or pop.
  lua_remove(L, -2);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// `members` must be an absolute index and `path` must not be empty: its last part becomes the name
// and the rest the namespace, so {"A", "B", "C"} gives "C" in "A.B".
ClassInfo readClass(lua_State* L, int members, const Path& path) {
  ClassInfo info;
  info.name = path.back();
  info.nameSpace = joined(Path(path.begin(), path.end() - 1));
  lua_pushnil(L);
  while (lua_next(L, members) != 0) {
    // The key's type is checked first because lua_tostring would turn a number key into a string
    // in place, which confuses lua_next.
    if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
      const int entry = lua_gettop(L);
      MemberInfo member{lua_tostring(L, -2), stringField(L, entry, "kind"), stringField(L, entry, "signature"), true};
      lua_pushliteral(L, "readOnly");
      lua_rawget(L, entry);
      member.readOnly = lua_toboolean(L, -1) != 0;
      lua_pop(L, 1);
      if (member.name == "New") {
        info.constructor = std::move(member);
      } else {
        info.members.push_back(std::move(member));
      }
    }
    // Pops the value only; lua_next needs the key to find the next entry.
    lua_pop(L, 1);
  }
  std::sort(info.members.begin(), info.members.end(),
            [](const MemberInfo& a, const MemberInfo& b) { return a.name < b.name; });
  return info;
}

// The string keys of the table at idx whose values are tables, in order.
std::vector<std::string> tableKeys(lua_State* L, int idx) {
  std::vector<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
      std::string key = lua_tostring(L, -2);
      // Names starting with two underscores, such as __index, are Lua plumbing and not part of the
      // listing.
      if (key.rfind("__", 0) != 0) keys.push_back(std::move(key));
    }
    lua_pop(L, 1);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

ApiReference describeBindings(lua_State* L) {
  StackGuard guard(L);
  ApiReference out;
  // The globals table counts as seen from the start, so its own `_G` field does not lead back into
  // it.
  std::set<const void*> seen{lua_topointer(L, LUA_GLOBALSINDEX)};
  std::deque<Path> pending{Path{}};
  while (!pending.empty()) {
    const Path path = std::move(pending.front());
    pending.pop_front();
    pushPath(L, path);
    const int table = lua_gettop(L);
    for (const std::string& key : tableKeys(L, table)) {
      lua_pushlstring(L, key.data(), key.size());
      lua_rawget(L, table);
      const int value = lua_gettop(L);
      Path child = path;
      child.push_back(key);
      // A table reachable by several paths is handled at the first one met, which also ends
      // cycles. Keys come sorted, so the choice between equally short paths is the same on each
      // run.
      if (seen.insert(lua_topointer(L, value)).second) {
        if (isCallbackType(L, value)) {
          out.callbackTypes.push_back({stringField(L, value, "__name"), stringField(L, value, "__signature")});
        } else if (pushMembers(L, value)) {
          out.classes.push_back(readClass(L, lua_gettop(L), child));
          lua_pop(L, 1);
          pending.push_back(std::move(child));  // nested classes and types
        } else if (!lua_getmetatable(L, value)) {
          pending.push_back(std::move(child));  // a namespace
        } else {
          // Tables with some other metatable are neither listed nor entered; only the metatable
          // just pushed needs removing.
          lua_pop(L, 1);
        }
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  std::sort(out.classes.begin(), out.classes.end(),
            [](const ClassInfo& a, const ClassInfo& b) { return a.fullName() < b.fullName(); });
  std::sort(out.callbackTypes.begin(), out.callbackTypes.end(),
            [](const CallbackTypeInfo& a, const CallbackTypeInfo& b) { return a.name < b.name; });
  return out;
}

}  // namespace gh::lua
