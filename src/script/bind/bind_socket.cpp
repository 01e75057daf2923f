// The socket worker's script members: `SocketManager`, all static, with its
// three callback properties.
#include "net/SocketManager.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

// onConnect and onDisconnect take (), onRecv takes the byte count.
void registerSocketCallbackTypes(lua_State* L) {
  // The two signatures are the ones the callback properties below take: void() for onConnect and
  // onDisconnect, void(int32_t) for onRecv.
  gh::lua::registerCallbackType<void()>(L, "System.Action");
  gh::lua::registerCallbackType<void(int32_t)>(L, "System.Action_int");
}

// Each wrapper forwards to a static of SocketManager, so scripts share one set of handlers however
// many instances the constructor makes. The accessors onConnect(), onDisconnect() and onRecv()
// yield something assignable: the getter lambda returns a copy of it, and the setter moves the new
// callback over it. Assigning therefore replaces the earlier handler and does not add a second
// one.
void bindSocket(lua_State* L) {
  // send carries only a length and no bytes, and setup takes over the script's table reference by
  // move.
  gh::lua::ClassBuilder<SocketManager>(L, "SocketManager")
      .constructor<>()
      .staticFunction("getBufSend", [] { return SocketManager::getBufSend(); })
      .staticFunction("threadRun", [] { SocketManager::threadRun(); })
      .staticFunction("init", [] { SocketManager::init(); })
      .staticFunction("setup", [](ScriptTableRef recv) { SocketManager::setup(std::move(recv)); })
      .staticFunction("destroy", [] { SocketManager::destroy(); })
      .staticFunction("connect", [](std::string ipT, int32_t portT) { SocketManager::connect(ipT, portT); })
      .staticFunction("close", [] { SocketManager::close(); })
      .staticFunction("send", [](int32_t bufSendLen) { SocketManager::send(bufSendLen); })
      .staticFunction("update", [] { SocketManager::update(); })
      .staticProperty(
          "onConnect", [] { return SocketManager::onConnect(); },
          [](Callback<void()> callback) { SocketManager::onConnect() = std::move(callback); })
      .staticProperty(
          "onDisconnect", [] { return SocketManager::onDisconnect(); },
          [](Callback<void()> callback) { SocketManager::onDisconnect() = std::move(callback); })
      .staticProperty(
          "onRecv", [] { return SocketManager::onRecv(); },
          [](Callback<void(int32_t)> callback) { SocketManager::onRecv() = std::move(callback); });
}

}  // namespace gh::script
