// Registry references to script values, and the Lua-backed script table.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaHost.h"
#include "platform/script_host.h"

namespace gh::lua {

// Keeps one Lua value alive in the registry. Move-only. A Ref may die on any
// thread: its reference is handed to the host, whose next collect() on the
// main thread releases it.
class Ref {
 public:
  Ref() = default;
  // References the value at stack index idx (the stack is unchanged).
  Ref(lua_State* L, int idx);
  ~Ref() { reset(); }
  Ref(Ref&& other) noexcept;
  Ref& operator=(Ref&& other) noexcept;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  // Pushes the value; throws ScriptError when the state has closed or the
  // reference was released. Inline: every callback call with a table runs it.
  void push(lua_State* L) const {
    if (!handle_ || !handle_->L || ref_ == LUA_NOREF) [[unlikely]] throwNotPushable();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  }
  bool valid() const;
  // The state the value lives in, or nullptr once it closed.
  lua_State* state() const { return handle_ ? handle_->L : nullptr; }
  void reset();

 private:
  [[noreturn]] void throwNotPushable() const;

  std::shared_ptr<StateHandle> handle_;
  int ref_ = LUA_NOREF;
};

// A script table held by the host (the socket worker's receive table, ...).
class LuaTable final : public ScriptTable {
 public:
  LuaTable(lua_State* L, int idx) : ref_(L, idx) {}

  void rawSetInt(int32_t index, double value) override;
  void rawSetBytes(int32_t firstIndex, const uint8_t* data, size_t count) override;
  void push(lua_State* L) const { ref_.push(L); }

 private:
  Ref ref_;
};

}  // namespace gh::lua
