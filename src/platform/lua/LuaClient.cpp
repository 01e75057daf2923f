/*
 * Runs the main script once on Awake and the host's delayed releases on each Update. A client
 * built without a host looks the main state up at each call, so Update does nothing while none is
 * open.
 */
#include "platform/lua/LuaClient.h"

#include "platform/Log.h"
#include "platform/lua/LuaHost.h"
#include "platform/lua/Messages.h"
#include "platform/lua/ScriptError.h"

using gh::lua::LuaHost;

LuaHost* LuaClient::host() const { return host_ ? host_ : LuaHost::main(); }

void LuaClient::Awake() {
  LuaHost* host = this->host();
  if (!host) {
    gh::Log::exception(gh::lua::msg::kNoMainState);
    return;
  }
  try {
    host->runScript(kMainScript);
    // Stays false when callGlobal finds no such function, since that is logged rather than thrown.
    mainDone_ = host->callGlobal(kMainFunction);
  } catch (const gh::lua::ScriptError& e) {
    gh::Log::exception(gh::lua::format(gh::lua::msg::kMainFailed, {e.message()}), e.traceback());
  } catch (const std::exception& e) {
    gh::Log::exception(gh::lua::format(gh::lua::msg::kMainFailed, {e.what()}));
  }
}

void LuaClient::Update() {
  if (LuaHost* host = this->host()) host->collect();
}
