#include "platform/engine/Camera.h"

#include <cmath>

#include "platform/engine/Engine.h"

namespace gh::engine {
namespace {

constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;

Camera* firstCamera(const GameObject& object) {
  if (!object.activeSelf()) return nullptr;
  for (const auto& c : object.components())
    if (auto* camera = dynamic_cast<Camera*>(c.get()); camera && camera->enabled() && !camera->destroyed())
      return camera;
  for (const auto& child : object.children())
    if (Camera* found = firstCamera(*child)) return found;
  return nullptr;
}

}  // namespace

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const Screen& s = engine().screen;
  const float width = static_cast<float>(s.width), height = static_cast<float>(s.height);
  const float aspect = width / height;
  // -1 .. 1 across the view.
  const float nx = 2 * screen.x / width - 1, ny = 2 * screen.y / height - 1;
  const float halfHeight = orthographic ? orthographicSize : std::tan(fieldOfView * kRadiansPerDegree / 2) * screen.z;
  const Vector3 local{nx * halfHeight * aspect, ny * halfHeight, screen.z};
  const Transform& t = gameObject().transform();
  const Vector3 offset = t.TransformDirection(local);
  const Vector3 p = t.position();
  return {p.x + offset.x, p.y + offset.y, p.z + offset.z};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
  const Vector3 origin = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
  const Transform& t = gameObject().transform();
  if (orthographic) return {origin, t.TransformDirection({0, 0, 1})};
  const Vector3 p = t.position();
  const Vector3 d{origin.x - p.x, origin.y - p.y, origin.z - p.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length == 0) return {origin, t.TransformDirection({0, 0, 1})};
  return {origin, {d.x / length, d.y / length, d.z / length}};
}

Camera* Camera::main(const Engine& engine) {
  for (const auto& root : engine.roots())
    if (Camera* found = firstCamera(*root)) return found;
  return nullptr;
}

}  // namespace gh::engine
