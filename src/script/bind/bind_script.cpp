// The script-facing folder's own classes: `UnityToIOS`.
#include "platform/lua/Bind.h"
#include "script/UnityToIOS.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

// CallStatic's wrapper has no return statement, so a script gets no value back from it, while
// getIDFA and isPhoneX pass their results on.
void bindScript(lua_State* L) {
  gh::lua::ClassBuilder<UnityToIOS>(L, "UnityToIOS")
      .constructor<>()
      .staticFunction("getIDFA", [] { return UnityToIOS::getIDFA(); })
      .staticFunction("isPhoneX", [] { return UnityToIOS::isPhoneX(); })
      .staticFunction("CallStatic",
                      [](std::string method, std::string json) { UnityToIOS::CallStatic(method, json); });
}

}  // namespace gh::script
