// A component whose behaviour a script implements. On creation it asks the
// scripts to bind it (the global function "bind" with the component as its
// argument); from then on each lifecycle call runs the matching callback
// field with `component`, the object's script-side table. `values` and
// `luaPath` are handed over untouched: only the scripts read them.
//
// Once the script host's client is gone (shutdown), disable and teardown
// call no callback; teardown still releases the table reference, once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Callback.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/script_host.h"

namespace gh {

class LuaBehaviour : public engine::Component {
 public:
  static constexpr const char* kBindFunction = "bind";

  // An object value: a scene object (watched: null once it is freed) or an
  // engine object such as a texture or a component.
  struct ObjectValue {
    engine::GameObject* gameObject = nullptr;
    std::weak_ptr<void> lifetime;
    std::shared_ptr<engine::EngineObject> asset;

    engine::GameObject* liveGameObject() const { return lifetime.expired() ? nullptr : gameObject; }
  };

  // One value configured on the object; `type` says which field is meant,
  // for the scripts.
  struct ValueData {
    std::string key;
    float value = 0;
    std::string strValue;
    ObjectValue objValue;
    bool boolValue = false;
    int32_t type = 0;
  };
  using Values = std::vector<std::shared_ptr<ValueData>>;
  using TableCallback = Callback<void(const ScriptTableRef&)>;

  LuaBehaviour() = default;
  // The set-up a scene gives the object, in place before creation runs.
  LuaBehaviour(std::string luaPath, Values values) : values(std::move(values)), luaPath(std::move(luaPath)) {}

  std::string typeName() const override { return "LuaBehaviour"; }

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

  // The per-frame callbacks go through these: the engine calls a frame
  // tick of this object only while the tick's callback is set.
  const TableCallback& onUpdate() const { return onUpdate_; }
  const TableCallback& onLateUpdate() const { return onLateUpdate_; }
  const TableCallback& onFixedUpdate() const { return onFixedUpdate_; }
  void setOnUpdate(TableCallback callback);
  void setOnLateUpdate(TableCallback callback);
  void setOnFixedUpdate(TableCallback callback);

 private:
  // What every frame reads first, next to the engine's fields of the
  // component: a frame pass over many objects touches fewer cache lines.
  TableCallback onUpdate_;
  TableCallback onLateUpdate_;
  TableCallback onFixedUpdate_;

 public:
  ScriptTableRef component;
  TableCallback onStart;
  TableCallback onEnable;
  TableCallback onDisable;
  TableCallback onDestroy;
  // Kept for the scripts; never called here.
  TableCallback onValueChanged;
  Values values;
  std::string luaPath;

 private:
  // Runs `callback` with `component` under the frame guard, when it is set.
  void run(const TableCallback& callback, std::string_view what);
  // Tells the engine which frame ticks have a callback.
  void frameCallbacksChanged();
};

}  // namespace gh
