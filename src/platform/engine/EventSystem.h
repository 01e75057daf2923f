// The UI event system: pointer and selection events delivered to handlers.
//
// Every frame, after the fixed ticks and before the frame ticks, the engine
// hands each of the frame's pointer events to the scene's first enabled
// EventSystem. It raycasts the canvases (GraphicRaycaster) and sends, to the
// object under the pointer or the nearest object above it that handles the
// event: pointer enter and exit as the object under the pointer changes;
// pointer down (and initialize-potential-drag to the drag handler) on a
// press; begin drag once a pressed pointer has moved kDragThreshold pixels,
// then drag on every move; pointer up to the pressed handler on release,
// click when the release is over that same handler, else drop on the object
// under the pointer after a drag, and end drag. A press selects the select
// handler under it (select to it, deselect to the one before); the selected
// object gets update-selected every frame and submit, cancel and move when
// the game sends them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/EventData.h"
#include "platform/engine/Input.h"
#include "platform/engine/Ui.h"

namespace gh::engine {

class Engine;

// Sends `type` to every enabled handler of it on `object`; true when there
// was one. Each call runs under the frame guard.
bool executeEvent(GameObject& object, EventTriggerType type, const std::shared_ptr<PointerEventData>& data);
// `object` or the nearest object above it with an enabled handler of
// `type`, or null.
GameObject* eventHandlerOf(GameObject* object, EventTriggerType type);
// Sends `type` to eventHandlerOf(object, type); returns that object or null.
GameObject* executeHierarchy(GameObject* object, EventTriggerType type, const std::shared_ptr<PointerEventData>& data);

// A component that calls the script callbacks of its entries: every entry
// whose kind matches an event delivered to the object, in list order.
class EventTrigger : public Component, public EventHandler {
 public:
  using TriggerEvent = UnityEvent<std::shared_ptr<PointerEventData>>;
  struct Entry {
    int eventID = 0;  // an EventTriggerType number
    std::shared_ptr<TriggerEvent> callback = std::make_shared<TriggerEvent>();
  };

  std::string typeName() const override { return "EventTrigger"; }
  bool handlesEvent(EventTriggerType) const override { return true; }
  void OnEvent(EventTriggerType type, const std::shared_ptr<PointerEventData>& data) override;

  std::vector<std::shared_ptr<Entry>> triggers;
};

class EventSystem : public Component {
 public:
  static constexpr float kDragThreshold = 10;      // pixels
  static constexpr double kClickInterval = 0.3;  // seconds between clicks of one multi-click

  std::string typeName() const override { return "EventSystem"; }

  // The engine's first enabled event system on an active object (the
  // first added), or null.
  static std::shared_ptr<EventSystem> find(const Engine& engine);
  // Joins the list find() looks through.
  void Awake() override;

  // Every enabled graphic raycaster's results for `data`, front first:
  // higher canvas sorting order first, then higher depth.
  void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const;

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  // Deselect to the old selection, select to the new one.
  void SetSelectedGameObject(GameObject* object);

  // One pointer event of the frame (the engine calls it in order).
  void processPointer(const PointerEvent& event);
  // Update-selected to the selection; the engine calls it once a frame.
  void sendUpdateSelected();
  // Events a game's own input sends.
  void scroll(Vector2 delta);
  void submit();
  void cancel();
  void move(Vector2 direction);

  // The pointer's record, reused for every event.
  const std::shared_ptr<PointerEventData>& pointer() const { return pointer_; }

 private:
  void press();
  void release();
  void drag();
  void hover(GameObject* target);
  std::shared_ptr<PointerEventData> selectionData();

  std::shared_ptr<PointerEventData> pointer_ = std::make_shared<PointerEventData>();
  std::vector<RaycastResult> results_;
  ObjectHandle selected_;
  bool pressed_ = false;
};

// Hands the frame's pointer events to the physics (mouse messages on
// colliders) and to the event system; called by Engine::step.
void dispatchPointerEvents(Engine& engine);

}  // namespace gh::engine
