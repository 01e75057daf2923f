// Debug console: scripts reach only the console's master switch,
// `AllowDebugging`, on the component (`obj:GetComponent(typeof(DebuggerX))`).
#include "console/DebuggerX.h"
#include "platform/lua/Bind.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

void bindConsole(lua_State* L) {
  gh::lua::ClassBuilder<DebuggerX>(L, "DebuggerX").field("AllowDebugging", &DebuggerX::AllowDebugging);
}

}  // namespace gh::script
