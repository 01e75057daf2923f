// The one road from C++ failures to Lua errors.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/lua/Lua.h"

namespace gh::lua {

// A failure whose text is complete as it is (no "op: " prefix).
class CallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pushes the message of the exception being handled, for operation `name`.
// Call only inside a catch handler.
void pushCurrentError(lua_State* L, const char* name);

// Runs `body` (which returns the number of results); on any exception the
// message is pushed and -1 returned, so the caller raises the Lua error
// (`return lua_error(L)`) after every C++ object of the body is gone.
template <class F>
int guarded(lua_State* L, const char* name, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    pushCurrentError(L, name);
  }
  return -1;
}

}  // namespace gh::lua
