// The script host's client component: runs the main script.
//
// When attached (on Awake, so the boot may start the socket worker right
// after attaching it) it reads "Main.lua" through the main state's script
// source, runs it and calls the global function "Main". Failures go to the
// engine log as exceptions with the Lua traceback. Every frame it runs the
// host's delayed releases.
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/script_host.h"

namespace gh::lua {
class LuaHost;
}

class LuaClient : public gh::engine::Component {
 public:
  // The client of the process's main state.
  LuaClient() = default;
  // The client of `host` (LuaHost::attachClient), which outlives it.
  explicit LuaClient(gh::lua::LuaHost& host) : host_(&host) {}

  static constexpr const char* kMainScript = gh::ScriptHost::kMainScript;
  static constexpr const char* kMainFunction = "Main";

  void Awake() override;
  void Update() override;
  std::string typeName() const override { return "LuaClient"; }

  // True once the main script ran and "Main" returned.
  bool mainRan() const { return mainDone_; }

 private:
  gh::lua::LuaHost* host() const;

  gh::lua::LuaHost* host_ = nullptr;
  bool mainDone_ = false;
};
