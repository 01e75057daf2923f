// Lua headers and the small helpers every binding and adapter uses. Only
// platform/lua and script/ include this.
#pragma once

#include <lua.hpp>

#include <cassert>
#include <exception>
#include <string>

#include "platform/lua/ScriptError.h"

namespace gh::lua {

// Checks in debug builds that a scope leaves the Lua stack `delta` slots
// higher than it found it. Unwinding by an exception is not checked: the
// catcher restores the stack.
class StackGuard {
 public:
#ifdef NDEBUG
  explicit StackGuard(lua_State*, int = 0) {}
#else
  explicit StackGuard(lua_State* L, int delta = 0)
      : L_(L), expected_(lua_gettop(L) + delta), exceptions_(std::uncaught_exceptions()) {}
  ~StackGuard() {
    if (std::uncaught_exceptions() == exceptions_) assert(lua_gettop(L_) == expected_ && "Lua stack unbalanced");
  }

 private:
  lua_State* L_;
  int expected_;
  int exceptions_;
#endif
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
};

// Pushes the message handler that records a traceback for `popError`, and
// returns its stack index (the errfunc of lua_pcall).
int pushTracebackHandler(lua_State* L);
// Pops the error value of a failed lua_pcall made with that handler (also
// the one callback calls find on their thread) and returns it as a
// ScriptError with the recorded traceback.
ScriptError popError(lua_State* L);
// lua_pcall with the traceback handler; on failure the stack is restored
// to what it was below the function and ScriptError is thrown.
void protectedCall(lua_State* L, int nargs, int nresults);

// The text of the value at idx without metamethods, for messages.
std::string describeValue(lua_State* L, int idx);

}  // namespace gh::lua
