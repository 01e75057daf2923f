// A scene object's place: position, rotation (Euler angles in degrees,
// applied Z, then X, then Y) and scale relative to its parent, and the same
// in world space, composed down the tree. Every GameObject has exactly one,
// living as long as the object; it is the object's view on the tree too
// (parent, children by index or path, reparenting).
#pragma once

#include <string_view>

#include "platform/engine/Vectors.h"

namespace gh::engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return owner_; }

  Vector3 localPosition() const;
  void setLocalPosition(Vector3 value);
  Vector3 localEulerAngles() const { return localEulerAngles_; }
  void setLocalEulerAngles(Vector3 value) { localEulerAngles_ = value; }
  Vector3 localScale() const { return localScale_; }
  void setLocalScale(Vector3 value) { localScale_ = value; }

  Vector3 position() const;
  // Keeps the object where it is in the world: its local position becomes
  // the world position seen from the parent.
  void setPosition(Vector3 world);
  // World rotation as Euler angles in [0, 360).
  Vector3 eulerAngles() const;
  void setEulerAngles(Vector3 world);
  // A direction from local to world space and back: rotation only, no
  // scale, no position.
  Vector3 TransformDirection(Vector3 local) const;
  Vector3 InverseTransformDirection(Vector3 world) const;

  Transform* parent() const;
  // Moves the object under `parent` (nullptr: a scene root), after the
  // parent's other children. With worldPositionStays the world position
  // and rotation stay. Throws std::invalid_argument when `parent` is the
  // object itself or below it.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const;
  // Throws std::out_of_range outside [0, childCount).
  Transform& GetChild(int index) const;
  // A child by relative path ("Bg/Text"), or nullptr.
  Transform* Find(std::string_view path) const;

 private:
  GameObject& owner_;
  Vector3 localEulerAngles_;
  Vector3 localScale_{1, 1, 1};
};

}  // namespace gh::engine
