#include "script/bind/install.h"

#include "platform/lua/Bindings.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaHost.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

void installBindings(gh::lua::LuaHost& host) {
  lua_State* L = host.state();
  gh::lua::StackGuard guard(L);
  host.bindings().addTypeList(registerBootCallbackTypes);
  host.bindings().addTypeList(registerPackageCallbackTypes);
  host.bindings().addTypeList(registerDecodeCallbackTypes);
  host.bindings().addTypeList(registerSocketCallbackTypes);
  bindStreams(L);
  bindEngine(L);
  bindBoot(L);
  bindPackage(L);
  bindDecode(L);
  bindScript(L);
  bindDownload(L);
  bindSocket(L);
}

}  // namespace gh::script
