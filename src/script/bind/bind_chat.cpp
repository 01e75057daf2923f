// The voice-chat bridge's records as scripts see them (the bridge itself
// is not attached on this host): YmStartSendData and the callback type
// that passes it.
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "components/YmStartSendData.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

void registerChatCallbackTypes(lua_State* L) {
  gh::lua::registerCallbackType<void(std::shared_ptr<YmStartSendData>)>(L, "System.Action_YmStartSendData");
}

void bindChat(lua_State* L) {
  gh::lua::ClassBuilder<YmStartSendData>(L, "YmStartSendData")
      .constructor<>()
      .field("requestID", &YmStartSendData::requestID)
      .field("errorcode", &YmStartSendData::errorcode)
      .field("strText", &YmStartSendData::strText)
      .field("strAudioPath", &YmStartSendData::strAudioPath)
      .field("duration", &YmStartSendData::duration);
}

}  // namespace gh::script
