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

class LuaClient : public gh::engine::Component {
 public:
  static constexpr const char* kMainScript = gh::ScriptHost::kMainScript;
  static constexpr const char* kMainFunction = "Main";

  void Awake() override;
  void Update() override;
  std::string typeName() const override { return "LuaClient"; }

  // True once the main script ran and "Main" returned.
  bool mainRan() const { return mainDone_; }

 private:
  bool mainDone_ = false;
};
