#include "components/Eventer.h"

#include <stdexcept>

#include "components/EventerMessages.h"
#include "platform/engine/Engine.h"

namespace gh::components {
namespace {

using engine::GameObject;

// The active scene object of that name, as GameObject.Find finds it.
GameObject* findActive(engine::Engine& engine, const char* name) {
  GameObject* found = engine.find(name);
  return found && found->activeInHierarchy() ? found : nullptr;
}

}  // namespace

Eventer::Shared& Eventer::shared() {
  static Shared state;
  return state;
}

void Eventer::reset() { shared() = Shared{}; }

void Eventer::add(GameObject& object, int triggerType, Action action) {
  std::shared_ptr<Eventer> eventer = object.GetComponent<Eventer>();
  if (!eventer) eventer = object.AddComponent<Eventer>();
  auto entry = std::make_shared<Entry>();
  entry->eventID = triggerType;
  entry->callback->AddListener([action](std::shared_ptr<engine::PointerEventData> data) { action(std::move(data)); });
  eventer->triggers.push_back(std::move(entry));
}

void Eventer::remove(GameObject& object) {
  if (auto eventer = object.GetComponent<Eventer>()) eventer->triggers.clear();
}

bool Eventer::isOnUI() {
  Shared& s = shared();
  // Looked up once; a lookup that failed, or a canvas since destroyed, is
  // looked up again at the next test.
  auto raycaster = s.graphicRaycaster.lock();
  if (!s.eventData || !raycaster || raycaster->destroyed()) {
    if (!s.list) s.list = std::make_shared<std::vector<engine::RaycastResult>>();
    GameObject* systemObject = findActive(engine(), kEventSystemObject);
    if (!systemObject || !systemObject->GetComponent<engine::EventSystem>()) throw std::runtime_error(kNoEventSystem);
    if (!s.eventData) s.eventData = std::make_shared<engine::PointerEventData>();
    GameObject* canvas = findActive(engine(), kCanvasObject);
    raycaster = canvas ? canvas->GetComponent<engine::GraphicRaycaster>() : nullptr;
    if (!raycaster) throw std::runtime_error(kNoCanvas);
    s.graphicRaycaster = raycaster;
  }
  const engine::Vector2 at = engine().input.pointerPosition();
  s.eventData->pressPosition = at;
  s.eventData->position = at;
  s.list->clear();
  raycaster->Raycast(*s.eventData, *s.list);
  s.flagOnUI = !s.list->empty();
  return s.flagOnUI;
}

engine::Vector3 Eventer::pointer() const {
  const engine::Vector2 at = engine().input.pointerPosition();
  return {at.x, at.y, 0};
}

void Eventer::OnMouseDown() {
  if (!onMouseDown) return;
  if (isOnUI()) return;
  onMouseDown(pointer());
}

void Eventer::OnMouseDrag() {
  if (onMouseDrag && !shared().flagOnUI) onMouseDrag(pointer());
}

void Eventer::OnMouseUp() {
  if (onMouseUp && !shared().flagOnUI) onMouseUp(pointer());
  if (onMouseClick && !shared().flagOnUI) onMouseClick(pointer());
}

void Eventer::OnCollisionEnter(const std::shared_ptr<engine::Collision>& collision) {
  if (onCollisionEnter) onCollisionEnter(collision);
}

void Eventer::OnCollisionStay(const std::shared_ptr<engine::Collision>& collision) {
  if (onCollisionStay) onCollisionStay(collision);
}

void Eventer::OnCollisionExit(const std::shared_ptr<engine::Collision>& collision) {
  if (onCollisionExit) onCollisionExit(collision);
}

}  // namespace gh::components
