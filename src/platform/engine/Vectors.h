// Plain vector values of the engine: positions, sizes, pointer coordinates.
#pragma once

namespace gh::engine {

struct Vector2 {
  float x = 0, y = 0;
  friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3&, const Vector3&) = default;
};

}  // namespace gh::engine
