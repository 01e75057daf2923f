// Pointer, UI-event and physics classes for scripts: EventSystem,
// EventTrigger with its entries, GraphicRaycaster, Eventer, the colliders
// and Rigidbody, and the collision record. PointerEventData is bound with
// the engine's callback types (bind_engine_events.cpp).
#include "components/Eventer.h"
#include "platform/engine/EventSystem.h"
#include "platform/engine/GraphicRaycaster.h"
#include "platform/engine/Physics.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "script/bind/bind_parts.h"

namespace gh::lua {

// The scene object of a component argument: a live component of any bound
// class, or a transform (scripts pass `obj.transform` as the component).
struct ComponentObject {
  // Null only in a default-made value. Value<ComponentObject>::check fills it from a reference, so
  // bound functions may dereference it without a test.
  engine::GameObject* object = nullptr;
};

// Lets a bound function declare a ComponentObject parameter and accept any component. There is no
// push, so the type serves for arguments and not for results.
template <>
struct Value<ComponentObject> {
  // Tests the type, not whether a component is still alive; check adds that. A class counts as a
  // component when its TypeInfo carries component operations, and a transform is accepted
  // separately.
  static bool is(lua_State* L, int idx) {
    const TypeInfo* type = typeOfObject(L, idx);
    return (type && type->component) || toObject<engine::Transform>(L, idx);
  }
  static ComponentObject check(lua_State* L, int idx) {
    ObjectBox* box = toBox(L, idx);
    // The box is tested for null first because isAlive is called on it. A plain value, an object
    // of another class and a destroyed component all end in the same type error.
    if (!box || !is(L, idx) || !box->isAlive()) throwTypeError(L, idx, expected());
    // Transforms are handled before the general path because is() accepts them even when their
    // TypeInfo has no component operations, and the line below would then follow a null pointer.
    if (auto* transform = toObject<engine::Transform>(L, idx)) return {&transform->gameObject()};
    // Here is() has passed and the object is no transform, so both the TypeInfo and its component
    // operations exist. They turn the untyped pointer in the box into a component, which knows its
    // scene object.
    return {&typeOfObject(L, idx)->component->component(box->object)->gameObject()};
  }
  static std::string expected() { return "component"; }
};

}  // namespace gh::lua

namespace gh::script {
namespace {

namespace engine = gh::engine;
using gh::components::Eventer;
using gh::lua::ClassBuilder;
using gh::lua::ComponentObject;

void bindEvents(lua_State* L) {
  using engine::EventSystem;
  using engine::EventTrigger;
  ClassBuilder<EventSystem>(L, "UnityEngine.EventSystems.EventSystem")
      .property("currentSelectedGameObject", [](EventSystem& s) { return s.currentSelectedGameObject(); })
      .method("SetSelectedGameObject", [](EventSystem& s, engine::GameObject* o) { s.SetSelectedGameObject(o); });
  using TriggerEvent = EventTrigger::TriggerEvent;
  // AddListener takes over the converted listener by move; RemoveListener only needs it for the
  // lookup.
  ClassBuilder<TriggerEvent>(L, "UnityEngine.EventSystems.EventTrigger.TriggerEvent")
      .staticFunction("New", [] { return std::make_shared<TriggerEvent>(); })
      .method("AddListener", [](TriggerEvent& e, TriggerEvent::Listener l) { e.AddListener(std::move(l)); })
      .method("RemoveListener", [](TriggerEvent& e, TriggerEvent::Listener l) { e.RemoveListener(l); })
      .method("RemoveAllListeners", &TriggerEvent::RemoveAllListeners)
      .method("Invoke", [](TriggerEvent& e, std::shared_ptr<engine::PointerEventData> d) { e.Invoke(std::move(d)); });
  // A script makes an Entry, sets eventID and callback, and then hands it to
  // EventTrigger.AddEntry.
  ClassBuilder<EventTrigger::Entry>(L, "UnityEngine.EventSystems.EventTrigger.Entry")
      .staticFunction("New", [] { return std::make_shared<EventTrigger::Entry>(); })
      .field("eventID", &EventTrigger::Entry::eventID)
      .field("callback", &EventTrigger::Entry::callback);
  // Scripts can count and append entries but not reach the list itself. The trigger shares
  // ownership of the entry, so later changes through the script's handle affect the stored one.
  // Adding the same entry twice stores it twice.
  ClassBuilder<EventTrigger>(L, "UnityEngine.EventSystems.EventTrigger")
      .property("count", [](EventTrigger& t) { return static_cast<int32_t>(t.triggers.size()); })
      .method("AddEntry", [](EventTrigger& t, std::shared_ptr<EventTrigger::Entry> e) {
        // An empty pointer in `triggers` would fail only when the list is walked, far from the
        // faulty call. The argument number is 2 because the trigger itself is argument 1.
        if (!e) throw gh::lua::ArgumentError(2, "EventTrigger.Entry expected, got nil");
        t.triggers.push_back(std::move(e));
      });
  ClassBuilder<engine::GraphicRaycaster>(L, "UnityEngine.UI.GraphicRaycaster");

  // add and remove reduce their component to its scene object, so two components of one object, or
  // its transform, name the same target.
  ClassBuilder<Eventer>(L, "Eventer")
      .staticFunction("add", [](ComponentObject c, int32_t triggerType, Eventer::Action action) {
        Eventer::add(*c.object, triggerType, std::move(action));
      })
      .staticFunction("remove", [](ComponentObject c) { Eventer::remove(*c.object); })
      .field("onMouseDown", &Eventer::onMouseDown)
      .field("onMouseDrag", &Eventer::onMouseDrag)
      .field("onMouseUp", &Eventer::onMouseUp)
      .field("onMouseClick", &Eventer::onMouseClick)
      .field("onCollisionEnter", &Eventer::onCollisionEnter)
      .field("onCollisionExit", &Eventer::onCollisionExit)
      .field("onCollisionStay", &Eventer::onCollisionStay);
}

// A collider as the class it is, so scripts see its own fields.
gh::lua::ComponentValue asItsClass(const std::shared_ptr<engine::Collider>& c) {
  using gh::lua::ComponentOps;
  // Pairs the pointer with the operations of its actual class. Bound as a bare Collider, a sphere
  // would not offer its `radius` to scripts.
  if (std::dynamic_pointer_cast<engine::BoxCollider>(c)) return {c, &ComponentOps<engine::BoxCollider>::ops};
  if (std::dynamic_pointer_cast<engine::SphereCollider>(c)) return {c, &ComponentOps<engine::SphereCollider>::ops};
  // Reached for a null collider, since a dynamic cast of null is null, and for a class not tested
  // above. A new collider class needs its own line here, or Collision.collider comes out empty for
  // it.
  return {};
}

void bindPhysics(lua_State* L) {
  using engine::BoxCollider;
  using engine::Collision;
  using engine::Rigidbody;
  using engine::SphereCollider;
  ClassBuilder<BoxCollider>(L, "BoxCollider")
      .field("center", &BoxCollider::center)
      .field("size", &BoxCollider::size)
      .field("isTrigger", &BoxCollider::isTrigger)
      .property("attachedRigidbody", [](BoxCollider& c) { return c.attachedRigidbody(); });
  ClassBuilder<SphereCollider>(L, "SphereCollider")
      .field("center", &SphereCollider::center)
      .field("radius", &SphereCollider::radius)
      .field("isTrigger", &SphereCollider::isTrigger)
      .property("attachedRigidbody", [](SphereCollider& c) { return c.attachedRigidbody(); });
  ClassBuilder<Rigidbody>(L, "Rigidbody")
      .field("velocity", &Rigidbody::velocity)
      .field("useGravity", &Rigidbody::useGravity)
      .field("isKinematic", &Rigidbody::isKinematic)
      .field("mass", &Rigidbody::mass);
  // The contact data are plain fields, while gameObject, collider and rigidbody are computed by
  // calls on each read and have no setter. A Collision from `New` therefore cannot be given these
  // objects by a script.
  ClassBuilder<Collision>(L, "Collision")
      .staticFunction("New", [] { return std::make_shared<Collision>(); })
      .field("relativeVelocity", &Collision::relativeVelocity)
      .field("point", &Collision::point)
      .field("normal", &Collision::normal)
      .field("contactCount", &Collision::contactCount)
      .property("gameObject", [](Collision& c) { return c.gameObject(); })
      .property("collider", [](Collision& c) { return asItsClass(c.collider()); })
      .property("rigidbody", [](Collision& c) { return c.rigidbody(); });
}

}  // namespace

// Registers classes only. PointerEventData, which TriggerEvent.Invoke takes, is bound by
// bindRecords in bind_engine_events.cpp.
void bindPointer(lua_State* L) {
  bindPhysics(L);
  bindEvents(L);
}

}  // namespace gh::script
