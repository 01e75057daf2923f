// Lua headers and the small helpers every binding and adapter uses. Only
// platform/lua and script/ include this.
#pragma once

#include <lua.hpp>

#include <exception>
#include <string>

#include "platform/lua/ScriptError.h"

namespace gh::lua {

// Stack checks are on in debug builds, and in any build configured with
// GH_LUA_STACK_CHECK (CI's sanitizer build).
#if defined(GH_LUA_STACK_CHECK) || !defined(NDEBUG)
inline constexpr bool kStackChecks = true;
#else
inline constexpr bool kStackChecks = false;
#endif

// Reports an unbalanced stack and aborts: a binding or adapter left slots
// behind or took too many, which would corrupt the caller's stack later.
[[noreturn]] void stackUnbalanced(int expected, int found);

// Checks that a scope leaves the Lua stack `delta` slots higher than it
// found it. Unwinding by an exception is not checked: the catcher restores
// the stack.
class StackGuard {
 public:
  explicit StackGuard(lua_State* L, int delta = 0) : L_(L) {
    if constexpr (kStackChecks) {
      expected_ = lua_gettop(L) + delta;
      exceptions_ = std::uncaught_exceptions();
    }
  }
  ~StackGuard() {
    if constexpr (kStackChecks) {
      if (std::uncaught_exceptions() == exceptions_ && lua_gettop(L_) != expected_)
        stackUnbalanced(expected_, lua_gettop(L_));
    }
  }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

 private:
  lua_State* L_;
  int expected_ = 0;
  int exceptions_ = 0;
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
