/*
 * Moves rigid bodies, finds touching collider pairs and turns both contacts and pointer events
 * into component messages. Components enroll themselves on Awake and are held weakly, so each
 * query first drops the gone ones and picks the live ones. A step integrates the bodies, snapshots
 * the solid colliders as shapes, compares the pairs with the contacts remembered from the last
 * step, and only then sends the messages it has queued. Pointer events go through camera rays and
 * the same collider list, with the pressed object remembered between events.
 */
#include "platform/engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneWalk.h"

namespace gh::engine {
namespace {

// The object's scale composed down the tree.
Vector3 lossyScale(const GameObject& object) {
  // Multiplies component by component from the object up to the root, without regard to rotations
  // in between. A local x scale of 2 under a parent scaled by 3 gives 6.
  Vector3 s{1, 1, 1};
  for (const GameObject* o = &object; o; o = o->parent()) {
    const Vector3 l = o->transform().localScale();
    s = {s.x * l.x, s.y * l.y, s.z * l.z};
  }
  return s;
}

Vector3 absolute(Vector3 v) { return {std::abs(v.x), std::abs(v.y), std::abs(v.z)}; }
float length(Vector3 v) { return std::sqrt(dot(v, v)); }

// The slab test of a ray against the box center +- half.
std::optional<float> rayBox(const Ray& ray, Vector3 center, Vector3 half) {
  // Starting near at 0 rejects boxes behind the origin and makes a ray from inside hit at 0. On
  // one axis with half 1 and direction 1, an origin at -5 gives t0 = 4 and t1 = 6, a hit at 4; an
  // origin at 5 gives -6 and -4, so far drops below near and the ray misses.
  float near = 0, far = std::numeric_limits<float>::infinity();
  const float o[3] = {ray.origin.x - center.x, ray.origin.y - center.y, ray.origin.z - center.z};
  const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const float h[3] = {half.x, half.y, half.z};
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this slab never crosses its planes, and dividing by zero would spoil the
    // interval. It can only hit if the origin already lies between them.
    if (d[i] == 0) {
      if (std::abs(o[i]) > h[i]) return std::nullopt;
      continue;
    }
    float t0 = (-h[i] - o[i]) / d[i], t1 = (h[i] - o[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    near = std::max(near, t0);
    far = std::min(far, t1);
    if (near > far) return std::nullopt;
  }
  return near;
}

std::optional<float> raySphere(const Ray& ray, Vector3 center, float radius) {
  // Solves t*t + 2*b*t + c = 0 for the nearer root, which holds only for a direction of unit
  // length. With the origin 5 in front of the centre and radius 1, b = -5 and c = 24, the
  // discriminant is 1 and the hit is at 5 - 1 = 4.
  const Vector3 m = ray.origin - center;
  const float b = dot(m, ray.direction);
  const float c = dot(m, m) - radius * radius;
  if (c <= 0) return 0.0f;  // the origin is inside
  // Outside the sphere and heading away from its centre, so both roots lie behind the origin.
  if (b > 0) return std::nullopt;
  const float discriminant = b * b - c;
  if (discriminant < 0) return std::nullopt;
  return -b - std::sqrt(discriminant);
}

// One collider as the step sees it.
struct Shape {
  std::shared_ptr<Collider> collider;
  std::shared_ptr<Rigidbody> body;
  Vector3 center;
  Vector3 half;        // boxes
  // The sign is what tells the two kinds apart in touching, so a sphere's radius must be 0 or more
  // and a box must leave it at -1.
  float radius = -1;   // spheres (negative for boxes)
};

Vector3 clampToBox(Vector3 p, Vector3 center, Vector3 half) {
  return {std::clamp(p.x, center.x - half.x, center.x + half.x), std::clamp(p.y, center.y - half.y, center.y + half.y),
          std::clamp(p.z, center.z - half.z, center.z + half.z)};
}

struct ContactPoint {
  Vector3 point;
  Vector3 normal;  // from b toward a
};

// Vectors too short to give a reliable direction yield the fallback instead of a division by
// almost zero.
Vector3 unit(Vector3 v, Vector3 fallback) {
  const float l = length(v);
  return l > 1e-6f ? v * (1.0f / l) : fallback;
}

std::optional<ContactPoint> touching(const Shape& a, const Shape& b) {
  const bool aSphere = a.radius >= 0, bSphere = b.radius >= 0;
  if (aSphere && bSphere) {
    const Vector3 d = a.center - b.center;
    // Squared lengths avoid a root, and surfaces that just meet count as touching. The same holds
    // for the other shape combinations.
    if (dot(d, d) > (a.radius + b.radius) * (a.radius + b.radius)) return std::nullopt;
    const Vector3 n = unit(d, {0, 1, 0});
    // Halfway between the two surfaces along the line of centres.
    const Vector3 onA = a.center - n * a.radius, onB = b.center + n * b.radius;
    return ContactPoint{(onA + onB) * 0.5f, n};
  }
  if (aSphere || bSphere) {
    const Shape& sphere = aSphere ? a : b;
    const Shape& box = aSphere ? b : a;
    const Vector3 closest = clampToBox(sphere.center, box.center, box.half);
    const Vector3 d = sphere.center - closest;
    if (dot(d, d) > sphere.radius * sphere.radius) return std::nullopt;
    // With the sphere's centre inside the box, the closest point is the centre itself and d is
    // zero. The direction from the box's centre then stands in, and straight up if the centres
    // coincide too.
    const Vector3 fromBox = unit(d, unit(sphere.center - box.center, {0, 1, 0}));
    // fromBox points from box to sphere, so it is flipped when the box is a, to keep the normal
    // pointing from b toward a.
    return ContactPoint{closest, aSphere ? fromBox : fromBox * -1.0f};
  }
  const Vector3 lo{std::max(a.center.x - a.half.x, b.center.x - b.half.x), std::max(a.center.y - a.half.y, b.center.y - b.half.y),
                   std::max(a.center.z - a.half.z, b.center.z - b.half.z)};
  const Vector3 hi{std::min(a.center.x + a.half.x, b.center.x + b.half.x), std::min(a.center.y + a.half.y, b.center.y + b.half.y),
                   std::min(a.center.z + a.half.z, b.center.z + b.half.z)};
  if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return std::nullopt;
  // The normal is the axis of least overlap, the point the middle of the overlap.
  const Vector3 overlap = hi - lo;
  const Vector3 d = a.center - b.center;
  Vector3 n{0, d.y >= 0 ? 1.0f : -1.0f, 0};
  // Ties go to x first and then to y, since z must be strictly smaller than y. An overlap of (0.1,
  // 1, 1) gives a normal along x, signed by the side of b on which a's centre lies.
  if (overlap.x <= overlap.y && overlap.x <= overlap.z) n = {d.x >= 0 ? 1.0f : -1.0f, 0, 0};
  else if (overlap.z < overlap.y) n = {0, 0, d.z >= 0 ? 1.0f : -1.0f};
  return ContactPoint{(lo + hi) * 0.5f, n};
}

// What the step needs of a live collider, or nothing for a trigger.
std::optional<Shape> shapeOf(const std::shared_ptr<Collider>& collider) {
  if (collider->isTrigger) return std::nullopt;
  // The body and placement are looked up anew at each step, so reparenting or rescaling an object
  // takes effect at the next one.
  Shape shape{collider, collider->attachedRigidbody(), collider->worldCenter(), {}, -1};
  if (auto* sphere = dynamic_cast<SphereCollider*>(collider.get())) {
    shape.radius = sphere->worldRadius();
  } else if (auto* box = dynamic_cast<BoxCollider*>(collider.get())) {
    shape.half = box->worldHalfSize();
  } else {
    return std::nullopt;
  }
  return shape;
}

template <class T>
bool live(const T& c) {
  return !c.destroyed() && c.enabled() && c.gameObject().activeInHierarchy();
}

template <class T>
std::vector<std::shared_ptr<T>> liveOf(std::vector<std::weak_ptr<T>>& enrolled) {
  // Only expired or destroyed components leave the list for good. Disabled or inactive ones stay
  // enrolled, because they can become live again without another Awake.
  std::erase_if(enrolled, [](const std::weak_ptr<T>& w) {
    const auto c = w.lock();
    return !c || c->destroyed();
  });
  // The result holds strong references, so the components outlive the caller's loop even if their
  // owners let go of them.
  std::vector<std::shared_ptr<T>> out;
  for (const auto& w : enrolled)
    if (auto c = w.lock(); c && live(*c)) out.push_back(std::move(c));
  return out;
}

// A collider without a body counts as standing still.
Vector3 velocityOf(const std::shared_ptr<Rigidbody>& body) { return body ? body->velocity : Vector3{}; }

// Builds one side's view of a contact. Both sides share the point, while the normal and the
// relative velocity change sign between them: a body moving at x = 3 against a static collider
// sees 3, and the static side sees -3.
std::shared_ptr<Collision> record(const Shape& self, const Shape& other, const ContactPoint& touch, bool selfIsA) {
  auto c = std::make_shared<Collision>();
  c->relativeVelocity = velocityOf(self.body) - velocityOf(other.body);
  c->point = touch.point;
  c->normal = selfIsA ? touch.normal : touch.normal * -1.0f;
  c->contactCount = 1;
  c->other = &other.collider->gameObject();
  c->otherLifetime = c->other->lifetime();
  c->otherCollider = other.collider;
  c->otherRigidbody = other.body;
  return c;
}

// A collision message to the collider's object and, when the body sits on
// another object above it, to the body's object too.
template <class F>
void deliver(const Shape& self, const char* name, F&& message) {
  GameObject& object = self.collider->gameObject();
  sendPhysicsMessage(object, name, message);
  if (self.body && &self.body->gameObject() != &object) sendPhysicsMessage(self.body->gameObject(), name, message);
}

}  // namespace

void Collider::Awake() { engine().physics.enroll(std::static_pointer_cast<Collider>(shared_from_this())); }
void Rigidbody::Awake() { engine().physics.enroll(std::static_pointer_cast<Rigidbody>(shared_from_this())); }

std::vector<std::shared_ptr<Collider>> Physics::liveColliders() { return liveOf(colliders_); }
std::vector<std::shared_ptr<Rigidbody>> Physics::liveBodies() { return liveOf(bodies_); }

std::shared_ptr<Collider> Collision::collider() const { return otherCollider.lock(); }
std::shared_ptr<Rigidbody> Collision::rigidbody() const { return otherRigidbody.lock(); }

Vector3 Collider::worldCenter() const {
  const Transform& t = gameObject().transform();
  // The scale keeps its sign here, so a mirrored object mirrors the offset as well, while the
  // sizes below use absolute values. With an x scale of -2, a centre at 1 moves to -2 but a box of
  // size 1 still has half size 1.
  const Vector3 s = lossyScale(gameObject());
  return t.position() + t.TransformDirection({center.x * s.x, center.y * s.y, center.z * s.z});
}

std::shared_ptr<Rigidbody> Collider::attachedRigidbody() const {
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    if (auto body = o->GetComponent<Rigidbody>()) return body;
  return nullptr;
}

Vector3 BoxCollider::worldHalfSize() const {
  const Vector3 s = absolute(lossyScale(gameObject()));
  return {size.x * s.x / 2, size.y * s.y / 2, size.z * s.z / 2};
}

std::optional<float> BoxCollider::intersect(const Ray& ray) const { return rayBox(ray, worldCenter(), worldHalfSize()); }

float SphereCollider::worldRadius() const {
  const Vector3 s = absolute(lossyScale(gameObject()));
  return radius * std::max({s.x, s.y, s.z});
}

std::optional<float> SphereCollider::intersect(const Ray& ray) const { return raySphere(ray, worldCenter(), worldRadius()); }

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance) {
  std::optional<RaycastHit> best;
  for (const auto& collider : liveColliders()) {
    const std::optional<float> t = collider->intersect(ray);
    // At equal distance the collider that enrolled first wins. Box and sphere distances can be
    // compared only when the ray's direction has unit length.
    if (!t || *t > maxDistance || (best && best->distance <= *t)) continue;
    best = RaycastHit{collider, ray.origin + ray.direction * *t, *t};
  }
  return best;
}

std::optional<RaycastHit> Physics::colliderUnder(Vector2 screen) {
  if (colliders_.empty()) return std::nullopt;
  std::vector<std::shared_ptr<Camera>> cameras;
  walkActiveObjects(engine_, [&](GameObject& object) {
    if (auto camera = object.GetComponent<Camera>(); camera && camera->enabled()) cameras.push_back(camera);
    return true;
  });
  // The stable sort keeps cameras of equal depth in the order of the scene walk, so the pick does
  // not vary between events.
  std::stable_sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) { return a->depth > b->depth; });
  for (const auto& camera : cameras) {
    // The ray covers the span between the clip planes: near 1 and far 100 give a reach of 99.
    const float reach = camera->farClipPlane - camera->nearClipPlane;
    if (auto hit = Raycast(camera->ScreenPointToRay({screen.x, screen.y, 0}), reach)) return hit;
  }
  return std::nullopt;
}

void Physics::sendMouseEvents(const PointerEvent& event) {
  switch (event.type) {
    case PointerEvent::Type::Down: {
      const std::optional<RaycastHit> hit = colliderUnder(event.position);
      // A press on empty space clears the target, so the moves and the release that follow send
      // nothing.
      mouseDown_ = hit ? &hit->collider->gameObject() : nullptr;
      if (GameObject* o = mouseDown_.get()) sendPhysicsMessage(*o, "OnMouseDown", [](PhysicsMessages& m) { m.OnMouseDown(); });
      break;
    }
    case PointerEvent::Type::Move:
      if (GameObject* o = mouseDown_.get()) sendPhysicsMessage(*o, "OnMouseDrag", [](PhysicsMessages& m) { m.OnMouseDrag(); });
      break;
    case PointerEvent::Type::Up: {
      GameObject* o = mouseDown_.get();
      // The press ends before any handler runs, so no state of this release is written after the
      // handlers have had their turn.
      mouseDown_ = nullptr;
      if (!o) break;
      sendPhysicsMessage(*o, "OnMouseUp", [](PhysicsMessages& m) { m.OnMouseUp(); });
      // The pick comes after OnMouseUp and so sees whatever that handler moved, disabled or
      // destroyed.
      const std::optional<RaycastHit> hit = colliderUnder(event.position);
      if (hit && &hit->collider->gameObject() == o)
        sendPhysicsMessage(*o, "OnMouseUpAsButton", [](PhysicsMessages& m) { m.OnMouseUpAsButton(); });
      break;
    }
  }
}

void Physics::step(float dt) {
  // Remembered contacts count as work too: when the last collider is gone, its pairs still have to
  // be ended.
  if (colliders_.empty() && bodies_.empty() && contacts_.empty()) return;
  // Bodies move first.
  for (const auto& body : liveBodies()) {
    if (body->isKinematic) continue;
    // Velocity is updated before position, so the new speed already acts in this tick. From rest
    // with dt 0.02, the speed becomes -0.1962 and the body drops by 0.003924.
    if (body->useGravity) body->velocity = body->velocity + kGravity * dt;
    Transform& t = body->gameObject().transform();
    t.setPosition(t.position() + body->velocity * dt);
  }
  std::vector<Shape> shapes;
  for (const auto& collider : liveColliders())
    if (auto shape = shapeOf(collider)) shapes.push_back(std::move(*shape));
  // Marks every contact as unseen; the pair loop sets the mark again for those still touching, and
  // what stays unmarked afterwards has ended.
  for (Contact& c : contacts_) c.seen = false;
  // Messages are queued and sent last, so handlers that move, destroy or add colliders cannot
  // disturb the loops or the contact list while they are being walked.
  std::vector<std::function<void()>> messages;
  for (size_t i = 0; i < shapes.size(); ++i) {
    for (size_t j = i + 1; j < shapes.size(); ++j) {
      const Shape& a = shapes[i];
      const Shape& b = shapes[j];
      // Skips pairs with no body at all and pairs under one body, so the parts of a compound
      // object do not collide with each other.
      if ((!a.body && !b.body) || a.body == b.body) continue;
      const std::optional<ContactPoint> touch = touching(a, b);
      if (!touch) continue;
      auto known = std::find_if(contacts_.begin(), contacts_.end(), [&](const Contact& c) {
        return (c.aKey == a.collider.get() && c.bKey == b.collider.get()) ||
               (c.aKey == b.collider.get() && c.bKey == a.collider.get());
      });
      // A raw address may be used again by a new collider. The weak references tell whether the
      // remembered pair is still the same one; if either has expired, the contact starts afresh as
      // an enter.
      const bool entering = known == contacts_.end() || known->a.expired() || known->b.expired();
      if (entering) {
        if (known != contacts_.end()) contacts_.erase(known);
        contacts_.push_back({a.collider, b.collider, a.collider.get(), b.collider.get(), true});
      } else {
        known->seen = true;
      }
      auto forA = record(a, b, *touch, true);
      auto forB = record(b, a, *touch, false);
      const char* name = entering ? "OnCollisionEnter" : "OnCollisionStay";
      // The shapes are captured by value, and their shared pointers keep both colliders and bodies
      // alive until the message is sent.
      messages.push_back([a, b, forA, forB, entering, name] {
        if (entering) {
          deliver(a, name, [&](PhysicsMessages& m) { m.OnCollisionEnter(forA); });
          deliver(b, name, [&](PhysicsMessages& m) { m.OnCollisionEnter(forB); });
        } else {
          deliver(a, name, [&](PhysicsMessages& m) { m.OnCollisionStay(forA); });
          deliver(b, name, [&](PhysicsMessages& m) { m.OnCollisionStay(forB); });
        }
      });
    }
  }
  // Pairs that no longer touch, or lost a collider, end; the survivors hear it.
  std::vector<Contact> ended;
  // A pair also ends when a collider was disabled, became a trigger or sits on an inactive object,
  // since it then gave no shape this step.
  std::erase_if(contacts_, [&](const Contact& c) {
    if (c.seen) return false;
    ended.push_back(c);
    return true;
  });
  // Tells one side that the contact ended. If the other collider is gone, the collision carries no
  // object, collider or body and its velocity counts as zero; point and normal stay at their
  // defaults in any case.
  auto tellExit = [](const std::shared_ptr<Component>& selfRef, const std::shared_ptr<Component>& otherRef) {
    // The cast relies on contacts being filled only with colliders.
    auto self = std::static_pointer_cast<Collider>(selfRef);
    if (!self || self->destroyed()) return;
    auto collision = std::make_shared<Collision>();
    if (auto other = std::static_pointer_cast<Collider>(otherRef); other && !other->destroyed()) {
      collision->other = &other->gameObject();
      collision->otherLifetime = collision->other->lifetime();
      collision->otherCollider = other;
      collision->otherRigidbody = other->attachedRigidbody();
    }
    collision->relativeVelocity = velocityOf(self->attachedRigidbody()) - velocityOf(collision->rigidbody());
    // deliver reads only the collider and the body, so the geometry is left blank.
    deliver(Shape{self, self->attachedRigidbody(), {}, {}, -1}, "OnCollisionExit",
            [&](PhysicsMessages& m) { m.OnCollisionExit(collision); });
  };
  for (const Contact& c : ended) {
    // Locking here keeps the survivors alive until sending, while tellExit checks destroyed() at
    // that moment, so a collider destroyed by an earlier message hears nothing.
    const auto a = c.a.lock(), b = c.b.lock();
    messages.push_back([tellExit, a, b] {
      tellExit(a, b);
      tellExit(b, a);
    });
  }
  for (auto& send : messages) send();
}

}  // namespace gh::engine
