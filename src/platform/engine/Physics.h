// Physics records as scripts see them: the record of one collision, and
// the physics scene with the contact pairs that a contact-modification
// callback receives. The stand-in's physics step fills them in.
#pragma once

#include <memory>

#include "platform/engine/GameObject.h"

namespace gh::engine {

struct Collision {
  Vector3 relativeVelocity;
  Vector3 point;   // the first contact point
  Vector3 normal;  // the first contact normal
  int contactCount = 0;
  // The other object of the collision; watched, never owned.
  std::weak_ptr<void> otherLifetime;
  GameObject* other = nullptr;

  GameObject* gameObject() const { return otherLifetime.expired() ? nullptr : other; }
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

}  // namespace gh::engine
