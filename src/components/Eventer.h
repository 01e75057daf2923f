// Eventer: a scene object's pointer and collision events for scripts.
//
// It is an EventTrigger, so `add` subscribes a script callback to any UI
// event kind of an object (entries run in list order) and `remove` empties
// the object's entries. Placed on an object with a collider it also passes
// the pointer going down on, dragged from and released from that collider,
// and the collisions of that object, to its callback fields; the pointer
// ones not while the pointer is over the UI of the scene's "Canvas", so a
// tap on a button does not also reach the world object behind it.
//
// Whether the pointer is over the UI is tested only when the pointer goes
// down on an Eventer whose onMouseDown is set; the answer (flagOnUI) is
// shared by all Eventers, and the drag, up and click callbacks of every
// Eventer read the answer the last such test left.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Callback.h"
#include "platform/engine/EventData.h"
#include "platform/engine/EventSystem.h"
#include "platform/engine/GraphicRaycaster.h"
#include "platform/engine/Physics.h"

namespace gh::components {

class Eventer : public engine::EventTrigger, public engine::PhysicsMessages {
 public:
  using PointerCallback = Callback<void(engine::Vector3)>;
  using CollisionCallback = Callback<void(std::shared_ptr<engine::Collision>)>;
  using Action = Callback<void(std::shared_ptr<engine::PointerEventData>)>;

  // What every Eventer shares: the query record and result list, made on
  // first use, the "Canvas" raycaster, and the last over-UI answer.
  struct Shared {
    std::shared_ptr<engine::PointerEventData> eventData;
    std::shared_ptr<std::vector<engine::RaycastResult>> list;
    std::weak_ptr<engine::GraphicRaycaster> graphicRaycaster;
    bool flagOnUI = false;
  };
  static Shared& shared();
  // A fresh start (tests, a new run).
  static void reset();

  std::string typeName() const override { return "Eventer"; }

  // Subscribes `action` to events of `triggerType` on a component's object,
  // adding an Eventer there first when it has none.
  static void add(engine::GameObject& object, int triggerType, Action action);
  // Empties the entry list of the object's Eventer, if it has one; the
  // callback fields stay.
  static void remove(engine::GameObject& object);

  // Whether the pointer is over a graphic of "Canvas"; sets flagOnUI. Throws
  // when the scene has no "EventSystem" with an event system or no "Canvas"
  // with a graphic raycaster.
  bool isOnUI();

  void OnMouseDown() override;
  void OnMouseDrag() override;
  void OnMouseUp() override;
  void OnCollisionEnter(const std::shared_ptr<engine::Collision>& collision) override;
  void OnCollisionStay(const std::shared_ptr<engine::Collision>& collision) override;
  void OnCollisionExit(const std::shared_ptr<engine::Collision>& collision) override;

  PointerCallback onMouseDown;
  PointerCallback onMouseDrag;
  PointerCallback onMouseUp;
  PointerCallback onMouseClick;
  CollisionCallback onCollisionEnter;
  CollisionCallback onCollisionExit;
  CollisionCallback onCollisionStay;

 private:
  engine::Vector3 pointer() const;
};

}  // namespace gh::components
