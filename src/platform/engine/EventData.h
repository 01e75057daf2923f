// The records UI event handlers receive (where the pointer is and was
// pressed, which button, how many clicks, what the press hit), the event
// kinds and the handler interface.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/GameObject.h"

namespace gh::engine {

class Component;

// A scene object that a record refers to, watched: null once the engine
// frees the object.
class ObjectHandle {
 public:
  ObjectHandle() = default;
  ObjectHandle(GameObject* object) : object_(object) {
    if (object) lifetime_ = object->lifetime();
  }
  GameObject* get() const { return lifetime_.expired() ? nullptr : object_; }
  friend bool operator==(const ObjectHandle& a, const ObjectHandle& b) { return a.get() == b.get(); }

 private:
  GameObject* object_ = nullptr;
  std::weak_ptr<void> lifetime_;
};

// One thing a raycaster found under the pointer.
struct RaycastResult {
  ObjectHandle gameObject;
  const Component* module = nullptr;  // the raycaster that found it
  float distance = 0;
  int depth = 0;         // draw order inside its canvas: higher is in front
  int sortingOrder = 0;  // its canvas's
  Vector2 screenPosition;
};

struct BaseEventData {
  virtual ~BaseEventData() = default;
  bool used = false;
  ObjectHandle selectedObject;
};

struct PointerEventData : BaseEventData {
  Vector2 position;
  Vector2 pressPosition;
  Vector2 delta;
  Vector2 scrollDelta;
  int button = 0;  // 0 left, 1 right, 2 middle
  int pointerId = -1;
  int clickCount = 0;
  double clickTime = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  // The object under the pointer, the handler that took the press, the raw
  // object pressed, the handler being dragged and the objects hovered.
  ObjectHandle pointerEnter;
  ObjectHandle pointerPress;
  ObjectHandle lastPress;
  ObjectHandle rawPointerPress;
  ObjectHandle pointerDrag;
  std::vector<ObjectHandle> hovered;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
};

// The engine's event kinds, numbered as scripts pass them.
enum class EventTriggerType {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  Drag = 5,
  Drop = 6,
  Scroll = 7,
  UpdateSelected = 8,
  Select = 9,
  Deselect = 10,
  Move = 11,
  InitializePotentialDrag = 12,
  BeginDrag = 13,
  EndDrag = 14,
  Submit = 15,
  Cancel = 16,
};
constexpr int kEventTriggerTypeCount = 17;
const char* eventTriggerTypeName(EventTriggerType type);

// A component that receives UI events derives from this as well and says
// which kinds it takes.
class EventHandler {
 public:
  virtual ~EventHandler() = default;
  virtual bool handlesEvent(EventTriggerType type) const = 0;
  virtual void OnEvent(EventTriggerType type, const std::shared_ptr<PointerEventData>& data) = 0;
};

}  // namespace gh::engine
