#include "components/LuaBehaviour.h"

#include "platform/FrameGuard.h"
#include "platform/Log.h"

namespace gh {

void LuaBehaviour::Awake() {
  ScriptHost* host = ScriptHost::current();
  if (!host) {
    Log::error("LuaBehaviour on '" + gameObject().path() + "': no script host to call \"bind\"");
    return;
  }
  const auto self = std::static_pointer_cast<engine::Component>(shared_from_this());
  guardFrameCall("LuaBehaviour.bind", [&] { host->callGlobalWith(kBindFunction, self); });
  frameCallbacksChanged();
}

void LuaBehaviour::Start() { run(onStart, "LuaBehaviour.onStart"); }
void LuaBehaviour::OnEnable() { run(onEnable, "LuaBehaviour.onEnable"); }
void LuaBehaviour::Update() { run(onUpdate_, "LuaBehaviour.onUpdate"); }
void LuaBehaviour::LateUpdate() { run(onLateUpdate_, "LuaBehaviour.onLateUpdate"); }
void LuaBehaviour::FixedUpdate() { run(onFixedUpdate_, "LuaBehaviour.onFixedUpdate"); }

void LuaBehaviour::setOnUpdate(TableCallback callback) {
  onUpdate_ = std::move(callback);
  frameCallbacksChanged();
}

void LuaBehaviour::setOnLateUpdate(TableCallback callback) {
  onLateUpdate_ = std::move(callback);
  frameCallbacksChanged();
}

void LuaBehaviour::setOnFixedUpdate(TableCallback callback) {
  onFixedUpdate_ = std::move(callback);
  frameCallbacksChanged();
}

// During shutdown the script host may be gone before this object.
void LuaBehaviour::OnDisable() {
  const ScriptHost* host = ScriptHost::current();
  if (host && host->clientAlive()) run(onDisable, "LuaBehaviour.onDisable");
}

void LuaBehaviour::OnDestroy() {
  const ScriptHost* host = ScriptHost::current();
  if (host && host->clientAlive()) run(onDestroy, "LuaBehaviour.onDestroy");
  component.reset();
}

void LuaBehaviour::run(const TableCallback& callback, std::string_view what) {
  if (callback) guardFrameCall(what, [&] { callback(component); });
}

void LuaBehaviour::frameCallbacksChanged() {
  setMessages((onUpdate_ ? kUpdate : 0) | (onLateUpdate_ ? kLateUpdate : 0) | (onFixedUpdate_ ? kFixedUpdate : 0));
}

}  // namespace gh
