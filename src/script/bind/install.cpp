#include "script/bind/install.h"

#include "platform/lua/Bindings.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaHost.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

void installBindings(gh::lua::LuaHost& host) {
  lua_State* L = host.state();
  gh::lua::StackGuard guard(L);
  bindStreams(L);
  bindEngine(L);
  bindEngineEvents(L);
  bindResources(L);
  bindRender(L);
  bindUi(L);
  bindRenderingHelpers(L);
  bindCommonInterface(L);
  bindBehaviour(L);
  bindChat(L);
  bindPointer(L);
  bindBoot(L);
  bindPackage(L);
  bindDecode(L);
  bindBundles(L);
  bindScript(L);
  bindDownload(L);
  bindConsole(L);
  bindSocket(L);
  // After the classes, so that the types' signatures name them as scripts do.
  host.bindings().addTypeList(registerBootCallbackTypes);
  host.bindings().addTypeList(registerPackageCallbackTypes);
  host.bindings().addTypeList(registerDecodeCallbackTypes);
  host.bindings().addTypeList(registerBundleCallbackTypes);
  host.bindings().addTypeList(registerSocketCallbackTypes);
  host.bindings().addTypeList(registerEngineCallbackTypes);
  host.bindings().addTypeList(registerChatCallbackTypes);
}

}  // namespace gh::script
