/*
 * Turns pointer events into UI events on scene objects and keeps the current selection. For each
 * event the objects under the pointer are found by raycast, hover changes are sent, and then a
 * press, drag or release is worked out from the front hit. One shared record carries the pointer's
 * state from event to event, so handlers of a press, its drag and its release see the same data.
 * An event goes either to one given object or to the nearest active object at or above a hit that
 * takes that kind.
 */
#include "platform/engine/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GraphicRaycaster.h"
#include "platform/engine/SceneWalk.h"

namespace gh::engine {
namespace {

// Indexed by the enum's value, so the order must match EventTriggerType: 4 gives "PointerClick",
// which appears in a failure's name as "OnPointerClick".
constexpr const char* kTypeNames[kEventTriggerTypeCount] = {
    "PointerEnter", "PointerExit", "PointerDown", "PointerUp", "PointerClick", "Drag",
    "Drop",         "Scroll",      "UpdateSelected", "Select", "Deselect", "Move",
    "InitializePotentialDrag", "BeginDrag", "EndDrag", "Submit", "Cancel"};

EventHandler* liveHandler(const std::shared_ptr<Component>& c, EventTriggerType type) {
  auto* handler = dynamic_cast<EventHandler*>(c.get());
  // Only the component's own state is tested here; whether its object is active is left to the
  // caller.
  if (!handler || c->destroyed() || !c->enabled() || !handler->handlesEvent(type)) return nullptr;
  return handler;
}

// The objects from `object` up to the scene root.
std::vector<GameObject*> chain(GameObject* object) {
  // The object itself comes first and the root last; null gives an empty list.
  std::vector<GameObject*> out;
  for (; object; object = object->parent()) out.push_back(object);
  return out;
}

float distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

const char* eventTriggerTypeName(EventTriggerType type) {
  const int i = static_cast<int>(type);
  return i >= 0 && i < kEventTriggerTypeCount ? kTypeNames[i] : "?";
}

bool executeEvent(GameObject& object, EventTriggerType type, const std::shared_ptr<PointerEventData>& data) {
  bool handled = false;
  // A copy, as a handler may add or remove components. Liveness is tested at each turn, so one
  // disabled by an earlier handler is passed over.
  for (const auto& c : std::vector(object.components())) {
    EventHandler* handler = liveHandler(c, type);
    if (!handler) continue;
    // Counts as handled even when the handler throws.
    handled = true;
    try {
      handler->OnEvent(type, data);
    } catch (...) {
      logFrameFailure(c->typeName() + ".On" + eventTriggerTypeName(type));
    }
  }
  return handled;
}

// Finds the receiver without sending anything. Inactive objects are skipped but the climb goes on
// above them, and null means that nobody takes the event.
GameObject* eventHandlerOf(GameObject* object, EventTriggerType type) {
  for (; object; object = object->parent()) {
    if (!object->activeInHierarchy()) continue;
    for (const auto& c : object->components())
      if (liveHandler(c, type)) return object;
  }
  return nullptr;
}

GameObject* executeHierarchy(GameObject* object, EventTriggerType type, const std::shared_ptr<PointerEventData>& data) {
  // Only the nearest taker gets the event; objects above it do not. A press on a label inside a
  // button reaches the button when the label takes no presses.
  GameObject* handler = eventHandlerOf(object, type);
  if (handler) executeEvent(*handler, type, data);
  return handler;
}

// -- EventTrigger -------------------------------------------------------------

void EventTrigger::OnEvent(EventTriggerType type, const std::shared_ptr<PointerEventData>& data) {
  // The list as it stands: an entry added by a callback runs from the next event.
  for (const auto entries = triggers; const auto& entry : entries)
    if (entry && entry->eventID == static_cast<int>(type) && entry->callback) entry->callback->Invoke(data);
}

// -- EventSystem --------------------------------------------------------------

namespace {
// Every event system of every engine, in the order they were added.
std::vector<std::weak_ptr<EventSystem>>& eventSystems() {
  static std::vector<std::weak_ptr<EventSystem>> all;
  return all;
}
}  // namespace

void EventSystem::Awake() { eventSystems().push_back(std::static_pointer_cast<EventSystem>(shared_from_this())); }

std::shared_ptr<EventSystem> EventSystem::find(const Engine& engine) {
  auto& all = eventSystems();
  // Destroyed systems are removed before the search below, because engine() goes through the
  // system's object, which may be freed by then.
  std::erase_if(all, [](const std::weak_ptr<EventSystem>& w) {
    const auto s = w.lock();
    return !s || s->destroyed();
  });
  // The list spans engines, so the engine is compared too. With several usable systems the one
  // added first wins.
  for (const auto& w : all)
    if (auto s = w.lock(); s && &s->engine() == &engine && s->enabled() && s->gameObject().activeInHierarchy()) return s;
  return nullptr;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  results.clear();
  walkActiveObjects(engine(), [&](GameObject& object) {
    for (const auto& c : object.components())
      if (auto* raycaster = dynamic_cast<GraphicRaycaster*>(c.get()); raycaster && !c->destroyed() && c->enabled())
        raycaster->Raycast(data, results);
    return true;
  });
  std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
    // The canvas order outranks depth: a hit with order 1 and depth 2 comes before one with order
    // 0 and depth 9. Depth is compared only between hits of one raycaster.
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.module == b.module) return a.depth > b.depth;
    return false;
  });
}

std::shared_ptr<PointerEventData> EventSystem::selectionData() {
  // This is the shared pointer record, not a copy, so selection events also show where the pointer
  // is.
  pointer_->selectedObject = selected_;
  return pointer_;
}

void EventSystem::SetSelectedGameObject(GameObject* object) {
  if (selected_.get() == object) return;
  if (GameObject* old = selected_.get()) {
    // Cleared before Deselect goes out, so the old object's handler sees nothing selected in the
    // record.
    selected_ = nullptr;
    executeEvent(*old, EventTriggerType::Deselect, selectionData());
  }
  selected_ = object;
  // Null only deselects. The event goes to this object alone, without looking further up for a
  // taker.
  if (object) executeEvent(*object, EventTriggerType::Select, selectionData());
}

void EventSystem::sendUpdateSelected() {
  if (GameObject* s = selected_.get()) executeEvent(*s, EventTriggerType::UpdateSelected, selectionData());
}

void EventSystem::submit() {
  if (GameObject* s = selected_.get()) executeEvent(*s, EventTriggerType::Submit, selectionData());
}

void EventSystem::cancel() {
  if (GameObject* s = selected_.get()) executeEvent(*s, EventTriggerType::Cancel, selectionData());
}

void EventSystem::move(Vector2 direction) {
  // The direction travels in the delta field, which the next pointer event overwrites.
  pointer_->delta = direction;
  if (GameObject* s = selected_.get()) executeEvent(*s, EventTriggerType::Move, selectionData());
}

void EventSystem::scroll(Vector2 delta) {
  pointer_->scrollDelta = delta;
  // Goes to what the last pointer event hit, not to the selected object.
  executeHierarchy(pointer_->pointerCurrentRaycast.gameObject.get(), EventTriggerType::Scroll, pointer_);
  // Reset so that later events, which share the record, do not carry an old scroll amount.
  pointer_->scrollDelta = {};
}

void EventSystem::hover(GameObject* target) {
  PointerEventData& p = *pointer_;
  // Moving within the same object sends nothing.
  if (p.pointerEnter.get() == target) return;
  // Exit up to the first object both chains share, enter down from there.
  const std::vector<GameObject*> to = chain(target);
  // A copy, since the loop below erases from p.hovered. Moving from A/B/C to A/D sends exit to C
  // and B, leaves A alone and sends enter to D.
  const std::vector<ObjectHandle> from = p.hovered;
  auto shared = [&](GameObject* o) { return std::find(to.begin(), to.end(), o) != to.end(); };
  for (const ObjectHandle& h : from) {
    GameObject* o = h.get();
    if (!o || shared(o)) continue;
    executeEvent(*o, EventTriggerType::PointerExit, pointer_);
    std::erase(p.hovered, h);
  }
  p.pointerEnter = target;
  for (GameObject* o : to) {
    // Objects still hovered from before get no second enter.
    if (std::find(p.hovered.begin(), p.hovered.end(), ObjectHandle(o)) != p.hovered.end()) continue;
    p.hovered.push_back(o);
    executeEvent(*o, EventTriggerType::PointerEnter, pointer_);
  }
}

void EventSystem::processPointer(const PointerEvent& event) {
  PointerEventData& p = *pointer_;
  // Taken before the position is overwritten: from (10, 10) to (13, 14) the delta is (3, 4).
  p.delta = {event.position.x - p.position.x, event.position.y - p.position.y};
  p.position = event.position;
  RaycastAll(p, results_);
  p.pointerCurrentRaycast = results_.empty() ? RaycastResult{} : results_.front();
  // Hover is brought up to date first, so an object gets PointerEnter ahead of the PointerDown of
  // the same event.
  hover(p.pointerCurrentRaycast.gameObject.get());
  switch (event.type) {
    case PointerEvent::Type::Down:
      press();
      break;
    case PointerEvent::Type::Move:
      if (pressed_) drag();
      break;
    case PointerEvent::Type::Up:
      // A release without a press before it is ignored, and so is a move in the drag case above.
      if (pressed_) release();
      break;
  }
}

void EventSystem::press() {
  PointerEventData& p = *pointer_;
  pressed_ = true;
  GameObject* current = p.pointerCurrentRaycast.gameObject.get();
  p.eligibleForClick = true;
  p.delta = {};
  p.dragging = false;
  p.pressPosition = p.position;
  p.pointerPressRaycast = p.pointerCurrentRaycast;
  // A press where nothing takes Select passes null, which clears the selection.
  SetSelectedGameObject(eventHandlerOf(current, EventTriggerType::Select));

  GameObject* pressed = executeHierarchy(current, EventTriggerType::PointerDown, pointer_);
  // An object that takes clicks but not PointerDown still counts as pressed, so it can be clicked
  // on release.
  if (!pressed) pressed = eventHandlerOf(current, EventTriggerType::PointerClick);
  const double now = engine().time();
  // Repeats count only on the same handler and within the interval since the previous press,
  // measured in engine time. Two quick presses give 1, then 2; a slow third starts at 1 again.
  if (pressed && pressed == p.lastPress.get() && now - p.clickTime < kClickInterval) {
    ++p.clickCount;
  } else {
    p.clickCount = 1;
  }
  p.clickTime = now;
  p.pointerPress = pressed;
  p.rawPointerPress = current;
  // The drag handler may be a different object from the pressed one, for example a list around a
  // button. It is told of a possible drag before the pointer has moved.
  p.pointerDrag = eventHandlerOf(current, EventTriggerType::Drag);
  if (GameObject* d = p.pointerDrag.get()) executeEvent(*d, EventTriggerType::InitializePotentialDrag, pointer_);
}

void EventSystem::drag() {
  PointerEventData& p = *pointer_;
  GameObject* dragged = p.pointerDrag.get();
  if (!dragged) return;
  // Measured from the press position, not from the last event, so slow moves add up: (0, 0) to (3,
  // 4) counts as 5. Once begun, the drag continues even if the pointer comes back.
  if (!p.dragging && distance(p.pressPosition, p.position) >= kDragThreshold) {
    executeEvent(*dragged, EventTriggerType::BeginDrag, pointer_);
    p.dragging = true;
  }
  if (!p.dragging) return;
  // A drag that leaves the pressed handler ends the press without a click.
  if (GameObject* pressed = p.pointerPress.get(); pressed && pressed != dragged) {
    executeEvent(*pressed, EventTriggerType::PointerUp, pointer_);
    // Runs once per press, since pointerPress is cleared here. When one object takes both press
    // and drag, this is skipped and a click remains possible.
    p.eligibleForClick = false;
    p.pointerPress = nullptr;
    p.rawPointerPress = nullptr;
  }
  executeEvent(*dragged, EventTriggerType::Drag, pointer_);
}

void EventSystem::release() {
  PointerEventData& p = *pointer_;
  pressed_ = false;
  GameObject* current = p.pointerCurrentRaycast.gameObject.get();
  GameObject* pressed = p.pointerPress.get();
  if (pressed) executeEvent(*pressed, EventTriggerType::PointerUp, pointer_);
  // The click handler is looked up again from where the pointer is now. Releasing over another
  // child of the same button still clicks; releasing elsewhere does not.
  if (pressed && p.eligibleForClick && eventHandlerOf(current, EventTriggerType::PointerClick) == pressed) {
    executeEvent(*pressed, EventTriggerType::PointerClick, pointer_);
  } else if (p.pointerDrag.get() && p.dragging) {
    // Drop goes to what lies under the pointer, not to the dragged object, and only when no click
    // was sent. It comes before EndDrag.
    executeHierarchy(current, EventTriggerType::Drop, pointer_);
  }
  // Read from the handle again, as a handler above may have destroyed the dragged object.
  if (GameObject* dragged = p.pointerDrag.get(); dragged && p.dragging)
    executeEvent(*dragged, EventTriggerType::EndDrag, pointer_);
  // Kept for the click count of the next press. It is null when a drag ended the press early, so
  // that next press counts as 1.
  p.lastPress = pressed;
  p.eligibleForClick = false;
  p.pointerPress = nullptr;
  p.rawPointerPress = nullptr;
  p.pointerDrag = nullptr;
  p.dragging = false;
}

// -- Frame dispatch -----------------------------------------------------------

void dispatchPointerEvents(Engine& engine) {
  // The shared_ptr keeps the system alive through the loop even if a handler destroys it.
  std::shared_ptr<EventSystem> system = EventSystem::find(engine);
  // Sent once a frame, also when there are no pointer events.
  if (system) system->sendUpdateSelected();
  for (const PointerEvent& event : engine.input.frameEvents()) {
    // Handlers read the pointer as this event leaves it.
    engine.input.apply(event);
    // Physics gets the event ahead of the UI, and also when the scene has no event system.
    engine.physics.sendMouseEvents(event);
    if (system && !system->destroyed()) system->processPointer(event);
  }
}

}  // namespace gh::engine
