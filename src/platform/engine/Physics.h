// Colliders, rigid bodies and the small physics step of the stand-in.
//
// Shapes are boxes and spheres placed by their object's transform: a box is
// its `size` scaled by the object's lossy scale, axis-aligned in world space
// (the object's rotation is not applied); a sphere's radius is scaled by the
// largest scale component. A rigid body that is not kinematic moves by its
// velocity (and gravity) every fixed tick; bodies pass through each other,
// there is no collision response. After the move, every pair of solid
// colliders of which at least one belongs to a rigid body is tested: both
// objects get OnCollisionEnter when a pair starts to touch, OnCollisionStay
// on every later step while it touches, OnCollisionExit when it stops (or
// one collider goes away). Mouse messages (OnMouseDown, OnMouseDrag,
// OnMouseUp, OnMouseUpAsButton) go to the object whose collider the
// pointer's camera ray hits first.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/Component.h"
#include "platform/engine/EventData.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Input.h"

namespace gh::engine {

class Collider;
class Rigidbody;

struct Collision {
  Vector3 relativeVelocity;
  Vector3 point;   // the first contact point
  Vector3 normal;  // the first contact normal, pointing from the other collider to this one
  int contactCount = 0;
  // The other object of the collision and its collider and body; watched,
  // never owned.
  std::weak_ptr<void> otherLifetime;
  GameObject* other = nullptr;
  std::weak_ptr<Collider> otherCollider;
  std::weak_ptr<Rigidbody> otherRigidbody;

  GameObject* gameObject() const { return otherLifetime.expired() ? nullptr : other; }
  std::shared_ptr<Collider> collider() const;
  std::shared_ptr<Rigidbody> rigidbody() const;
};

// What components receive from the physics step and the pointer on a
// collider. A component opts in by deriving from this as well.
class PhysicsMessages {
 public:
  virtual ~PhysicsMessages() = default;
  virtual void OnMouseDown() {}
  virtual void OnMouseDrag() {}
  virtual void OnMouseUp() {}
  virtual void OnMouseUpAsButton() {}
  virtual void OnCollisionEnter(const std::shared_ptr<Collision>&) {}
  virtual void OnCollisionStay(const std::shared_ptr<Collision>&) {}
  virtual void OnCollisionExit(const std::shared_ptr<Collision>&) {}
};

struct RaycastHit {
  std::shared_ptr<Collider> collider;
  Vector3 point;
  float distance = 0;
};

class Collider : public Component {
 public:
  std::string typeName() const override { return "Collider"; }
  // Joins the engine's physics.
  void Awake() override;
  bool isTrigger = false;
  Vector3 center;  // in the object's local space

  // The distance along `ray` to the first point of the shape, if it is hit
  // in front of the origin (a ray starting inside hits at 0).
  virtual std::optional<float> intersect(const Ray& ray) const = 0;
  // The rigid body on this object or the nearest one above it.
  std::shared_ptr<Rigidbody> attachedRigidbody() const;
  Vector3 worldCenter() const;
};

class BoxCollider : public Collider {
 public:
  std::string typeName() const override { return "BoxCollider"; }
  Vector3 size{1, 1, 1};
  std::optional<float> intersect(const Ray& ray) const override;
  // Half the box's extent along each world axis.
  Vector3 worldHalfSize() const;
};

class SphereCollider : public Collider {
 public:
  std::string typeName() const override { return "SphereCollider"; }
  float radius = 0.5f;
  std::optional<float> intersect(const Ray& ray) const override;
  float worldRadius() const;
};

class Rigidbody : public Component {
 public:
  std::string typeName() const override { return "Rigidbody"; }
  // Joins the engine's physics.
  void Awake() override;
  Vector3 velocity;
  bool useGravity = true;
  bool isKinematic = false;
  float mass = 1;
};

// The scene's physics world, by handle.
struct PhysicsScene {
  int handle = 0;
};

// The contact pairs of one physics step, as a modification callback sees
// them: how many pairs and, per pair, the two bodies' objects.
struct ModifiableContactPairs {
  int count = 0;
};

// The physics of one engine: the fixed-tick step and the ray queries.
class Physics {
 public:
  static constexpr Vector3 kGravity{0, -9.81f, 0};

  explicit Physics(Engine& engine) : engine_(engine) {}
  // Moves the bodies by `dt` seconds, then reports the collisions.
  void step(float dt);
  // The nearest collider (triggers too) that `ray` hits within maxDistance.
  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance);
  // The collider under a screen point: the cameras are asked in order of
  // depth, highest first, and the first that sees a collider answers.
  std::optional<RaycastHit> colliderUnder(Vector2 screen);
  // Mouse messages for one pointer event: OnMouseDown to the object whose
  // collider is under a press; OnMouseDrag to it on every move while
  // pressed; OnMouseUp to it on release, then OnMouseUpAsButton when the
  // release is over the same object.
  void sendMouseEvents(const PointerEvent& event);
  // The colliders and bodies the physics knows (each joins when added).
  void enroll(std::shared_ptr<Collider> collider) { colliders_.push_back(std::move(collider)); }
  void enroll(std::shared_ptr<Rigidbody> body) { bodies_.push_back(std::move(body)); }

 private:
  struct Contact {
    std::weak_ptr<Component> a, b;
    const Collider* aKey;
    const Collider* bKey;
    bool seen = false;
  };
  // The enrolled ones that are live (not destroyed, enabled, active), in
  // the order they joined; gone ones leave the lists.
  std::vector<std::shared_ptr<Collider>> liveColliders();
  std::vector<std::shared_ptr<Rigidbody>> liveBodies();

  Engine& engine_;
  std::vector<std::weak_ptr<Collider>> colliders_;
  std::vector<std::weak_ptr<Rigidbody>> bodies_;
  std::vector<Contact> contacts_;
  ObjectHandle mouseDown_;
};

// Calls `message` on every enabled PhysicsMessages component of `object`,
// each under the frame guard ("Eventer.OnMouseDown failed: ...").
template <class F>
void sendPhysicsMessage(GameObject& object, const char* name, F&& message);

}  // namespace gh::engine

#include "platform/FrameGuard.h"

namespace gh::engine {

template <class F>
void sendPhysicsMessage(GameObject& object, const char* name, F&& message) {
  for (const auto& c : std::vector(object.components())) {
    auto* receiver = dynamic_cast<PhysicsMessages*>(c.get());
    if (!receiver || c->destroyed() || !c->enabled()) continue;
    try {
      message(*receiver);
    } catch (...) {
      logFrameFailure(c->typeName() + "." + name);
    }
  }
}

}  // namespace gh::engine
