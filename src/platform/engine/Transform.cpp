/*
 * Composes local positions, angles and scales down the parent chain into world frames, and inverts
 * those frames to turn world values back into local ones. Nothing is cached: each world query
 * walks up to the root again, so a change to an ancestor shows at once. Rotations are computed as
 * matrices in double and stored as Euler angles in degrees. The local position lives in the owning
 * GameObject, while angles and scale live in the Transform.
 */
#include "platform/engine/Transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/GameObject.h"

namespace gh::engine {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
  return out;
}

// R = Ry * Rx * Rz: Z first, then X, then Y.
Matrix rotation(Vector3 euler) {
  const double x = euler.x / kDegrees, y = euler.y / kDegrees, z = euler.z / kDegrees;
  const Matrix rx{{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
  const Matrix ry{{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
  const Matrix rz{{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
  return multiply(ry, multiply(rx, rz));
}

// Rounding leaves values like -1e-17 where the answer is 0; they would
// read as -0.0.
float clean(double v) { return std::abs(v) < 1e-6 ? 0.0f : static_cast<float>(v); }

// Wraps into [0, 360): fmod keeps the sign, so -90 becomes 270. Values within rounding error of a
// full turn, such as 359.99995, become 0 rather than almost 360.
double degrees360(double radians) {
  double d = std::fmod(radians * kDegrees, 360.0);
  if (d < 0) d += 360.0;
  return std::abs(d - 360.0) < 1e-4 || std::abs(d) < 1e-6 ? 0.0 : d;
}

// Reads the angles back out of Ry * Rx * Rz, where r[1][2] is -sin(x). The clamp keeps a rounding
// overshoot such as 1.0000001 from making asin return NaN.
Vector3 euler(const Matrix& r) {
  const double x = std::asin(std::clamp(-r[1][2], -1.0, 1.0));
  // Here cos(x) is nearly 0, so the terms the general case feeds to atan2 vanish and only a
  // combination of Y and Z is left. Angles (90, 50, 20) come back as (90, 30, 0), which is the
  // same rotation.
  if (std::abs(r[1][2]) > 0.999999) {  // looking straight up or down: fold Z into Y
    return {static_cast<float>(degrees360(x)), static_cast<float>(degrees360(std::atan2(-r[2][0], r[0][0]))), 0};
  }
  return {static_cast<float>(degrees360(x)), static_cast<float>(degrees360(std::atan2(r[0][2], r[2][2]))),
          static_cast<float>(degrees360(std::atan2(r[1][0], r[1][1])))};
}

Vector3 rotate(const Matrix& m, Vector3 v) {
  return {static_cast<float>(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z),
          static_cast<float>(m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z),
          static_cast<float>(m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z)};
}

// The inverse of a rotation matrix, which is its transpose; this would not hold if scale were
// mixed into the matrix, so Frame keeps the two apart.
Matrix transposed(const Matrix& m) {
  Matrix t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = m[j][i];
  return t;
}

// The world frame of a transform: rotation, scale along its own axes, origin.
struct Frame {
  Matrix rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vector3 scale{1, 1, 1};
  Vector3 origin;
};

// Recurses to the root; a null transform gives the identity frame, which lets root objects share
// the same path as children.
Frame worldFrame(const Transform* t) {
  if (!t) return {};
  const Frame parent = worldFrame(t->parent());
  const Vector3 local = t->localPosition();
  // Scale applies along the parent's own axes, so it must come before the rotation. With a parent
  // at (10, 0, 0), scaled by 2 and turned 90 degrees about Y, local (1, 0, 0) becomes (2, 0, 0),
  // then (0, 0, -2), and the world origin is (10, 0, -2).
  const Vector3 scaled{local.x * parent.scale.x, local.y * parent.scale.y, local.z * parent.scale.z};
  const Vector3 offset = rotate(parent.rotation, scaled);
  Frame out;
  out.origin = {parent.origin.x + offset.x, parent.origin.y + offset.y, parent.origin.z + offset.z};
  out.rotation = multiply(parent.rotation, rotation(t->localEulerAngles()));
  const Vector3 s = t->localScale();
  out.scale = {parent.scale.x * s.x, parent.scale.y * s.y, parent.scale.z * s.z};
  return out;
}

// The local position under `parent` of a world point.
Vector3 localOf(const Transform* parent, Vector3 world) {
  // Undoes worldFrame's steps in reverse: subtract the origin, turn back, divide by scale.
  const Frame frame = worldFrame(parent);
  const Vector3 d{world.x - frame.origin.x, world.y - frame.origin.y, world.z - frame.origin.z};
  const Vector3 r = rotate(transposed(frame.rotation), d);
  // An axis scaled to 0 flattens every local coordinate to the same point, so none can be
  // recovered; 0 avoids an infinity or NaN.
  auto divide = [](float v, float s) { return s == 0 ? 0.0f : v / s; };
  return {clean(divide(r.x, frame.scale.x)), clean(divide(r.y, frame.scale.y)), clean(divide(r.z, frame.scale.z))};
}

}  // namespace

Vector3 Transform::localPosition() const { return owner_.localPosition; }

void Transform::setLocalPosition(Vector3 value) { owner_.localPosition = value; }

Vector3 Transform::position() const {
  const Vector3 p = worldFrame(this).origin;
  return {clean(p.x), clean(p.y), clean(p.z)};
}

void Transform::setPosition(Vector3 world) { owner_.localPosition = localOf(parent(), world); }

Vector3 Transform::eulerAngles() const { return euler(worldFrame(this).rotation); }

void Transform::setEulerAngles(Vector3 world) {
  const Matrix parentRotation = worldFrame(parent()).rotation;
  // World rotation is parent * local, so local is the parent's inverse * world. Under a parent
  // turned 90 degrees about Y, a world Y of 30 is stored as 300, that is -60.
  localEulerAngles_ = euler(multiply(transposed(parentRotation), rotation(world)));
}

Vector3 Transform::TransformDirection(Vector3 local) const {
  const Vector3 d = rotate(worldFrame(this).rotation, local);
  return {clean(d.x), clean(d.y), clean(d.z)};
}

Vector3 Transform::InverseTransformDirection(Vector3 world) const {
  const Vector3 d = rotate(transposed(worldFrame(this).rotation), world);
  return {clean(d.x), clean(d.y), clean(d.z)};
}

Transform* Transform::parent() const { return owner_.parent() ? &owner_.parent()->transform() : nullptr; }

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  // The walk starts at newParent itself, so it catches both the object and its descendants. It
  // runs before anything changes; a cycle would make worldFrame recurse without end.
  for (const Transform* p = newParent; p; p = p->parent())
    if (p == this) throw std::invalid_argument("SetParent: '" + owner_.name() + "' cannot go below itself");
  // Both must be read before setParent, as they are computed through the current parent chain.
  // World scale is not preserved: the local scale is left alone here.
  const Vector3 world = position();
  const Vector3 worldEuler = eulerAngles();
  owner_.setParent(newParent ? &newParent->gameObject() : nullptr);
  if (worldPositionStays) {
    setPosition(world);
    setEulerAngles(worldEuler);
  }
}

int Transform::childCount() const { return static_cast<int>(owner_.children().size()); }

Transform& Transform::GetChild(int index) const {
  // Checked as an int, before the cast below would turn a negative index into a huge one.
  if (index < 0 || index >= childCount())
    throw std::out_of_range("GetChild: index " + std::to_string(index) + " is out of range for " +
                            std::to_string(childCount()) + " children");
  return owner_.children()[static_cast<size_t>(index)]->transform();
}

Transform* Transform::Find(std::string_view path) const {
  GameObject* found = owner_.findChild(path);
  return found ? &found->transform() : nullptr;
}

}  // namespace gh::engine
