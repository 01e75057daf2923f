/*
 * Ties Lua values to C++ lifetimes through registry slots, and writes numbers and bytes into
 * tables held that way. A dropped reference is queued on the shared handle instead of being freed
 * here, because Lua must not be entered from other threads.
 */
#include "platform/lua/LuaRef.h"

#include <utility>

#include "platform/lua/Lua.h"
#include "platform/lua/Messages.h"

namespace gh::lua {

Ref::Ref(lua_State* L, int idx) : handle_(LuaHost::from(L).handle()) {
  lua_pushvalue(L, idx);
  // luaL_ref pops the copy, and for nil it returns LUA_REFNIL without using a slot.
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

// The source is left with LUA_NOREF, so its destructor cannot queue the same slot twice.
Ref::Ref(Ref&& other) noexcept : handle_(std::move(other.handle_)), ref_(std::exchange(other.ref_, LUA_NOREF)) {}

Ref& Ref::operator=(Ref&& other) noexcept {
  if (this != &other) {
    reset();
    handle_ = std::move(other.handle_);
    ref_ = std::exchange(other.ref_, LUA_NOREF);
  }
  return *this;
}

bool Ref::valid() const { return handle_ && handle_->L && ref_ != LUA_NOREF && ref_ != LUA_REFNIL; }

void Ref::throwNotPushable() const {
  if (!handle_ || !handle_->L) throw ScriptError(msg::kStateClosed);
  throw ScriptError(msg::kReleased);
}

void Ref::reset() {
  if (handle_ && ref_ != LUA_NOREF) {
    // Refs may die on any thread; the host releases orphans on the main one.
    if (handle_->L) handle_->orphan(ref_);
  }
  ref_ = LUA_NOREF;
  handle_.reset();
}

void LuaTable::rawSetInt(int32_t index, double value) {
  lua_State* L = ref_.state();
  if (!L) throw ScriptError(msg::kStateClosed);
  StackGuard guard(L);
  ref_.push(L);
  lua_pushnumber(L, value);
  lua_rawseti(L, -2, index);
  lua_pop(L, 1);
}

void LuaTable::rawSetBytes(int32_t firstIndex, const uint8_t* data, size_t count) {
  lua_State* L = ref_.state();
  if (!L) throw ScriptError(msg::kStateClosed);
  StackGuard guard(L);
  ref_.push(L);
  // The absolute index stays right while values are pushed above the table. With firstIndex 1 and
  // 3 bytes, entries 1 to 3 are written.
  const int table = lua_gettop(L);
  for (size_t i = 0; i < count; ++i) {
    lua_pushinteger(L, data[i]);
    lua_rawseti(L, table, firstIndex + static_cast<int>(i));
  }
  lua_pop(L, 1);
}

}  // namespace gh::lua
