// Components: behaviour attached to a scene object, called by the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/engine/ObjectRegistry.h"
#include "platform/engine/Task.h"

namespace gh::engine {

class Engine;
class GameObject;

class Component : public std::enable_shared_from_this<Component>, public EngineObject {
 public:
  // The frame messages whose call a component's class may leave out when it
  // does not implement them: the engine calls only the classes that do.
  enum Message : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kOnGUI = 8 };

  Component() : EngineObject(ObjectKind::Component) {}
  ~Component() override = default;

  // Lifecycle, in the engine's order: Awake when added, OnEnable, Start
  // before the first tick, FixedUpdate / Update / LateUpdate / OnGUI every
  // frame while enabled, OnDisable, OnDestroy at teardown. OnApplicationQuit
  // comes before the teardown when the application quits.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}

  // The class name scripts and the log see.
  std::string typeName() const override { return "Component"; }
  // A component carries the name of its object.
  std::string objectName() const override;

  GameObject& gameObject() const { return *gameObject_; }
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool destroyed() const { return destroyed_; }
  bool started() const { return started_; }

  // Runs `task` over frames on the main thread; dropped when this component
  // is torn down.
  void StartCoroutine(Task task);

 protected:
  // A class whose frame ticks depend on its state says which messages it
  // takes now, of those it implements (a script behaviour: those a script
  // set a callback for). The engine lists the component again before its
  // next pass.
  void setMessages(uint8_t messages);

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* gameObject_ = nullptr;
  // The object's activeInHierarchy, kept by the object: the frame passes
  // test it for every component without reaching the object.
  bool objectActive_ = false;
  bool enabled_ = true;
  bool started_ = false;
  bool destroyed_ = false;
  uint8_t messages_ = kFixedUpdate | kUpdate | kLateUpdate | kOnGUI;
};

// The messages class T implements: where T (or a class between it and
// Component) overrides a message, the member's address has that class's
// type instead of Component's.
template <class T>
constexpr uint8_t implementedMessages() {
  using Inherited = void (Component::*)();
  uint8_t messages = 0;
  if (!std::is_same_v<decltype(&T::FixedUpdate), Inherited>) messages |= Component::kFixedUpdate;
  if (!std::is_same_v<decltype(&T::Update), Inherited>) messages |= Component::kUpdate;
  if (!std::is_same_v<decltype(&T::LateUpdate), Inherited>) messages |= Component::kLateUpdate;
  if (!std::is_same_v<decltype(&T::OnGUI), Inherited>) messages |= Component::kOnGUI;
  return messages;
}

}  // namespace gh::engine
