// A mesh: vertex positions, one texture coordinate per vertex and triangles
// as triples of vertex indices. The setters keep the three consistent the
// way the engine does, refusing what would leave a triangle pointing past
// the vertices or texture coordinates of another count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/ObjectRegistry.h"
#include "platform/engine/Vectors.h"

namespace gh::engine {

class Mesh final : public EngineObject {
 public:
  Mesh() : EngineObject(ObjectKind::Mesh) {}

  std::string objectName() const override { return name; }
  std::string typeName() const override { return "Mesh"; }
  int64_t memorySize() const override;
  std::string name;

  const std::vector<Vector3>& vertices() const { return vertices_; }
  // Throws std::invalid_argument when the triangles refer to vertices past
  // the new count. Texture coordinates of another count are dropped.
  void setVertices(std::vector<Vector3> vertices);
  const std::vector<Vector2>& uv() const { return uv_; }
  // Empty, or one per vertex; throws std::invalid_argument otherwise.
  void setUv(std::vector<Vector2> uv);
  const std::vector<int32_t>& triangles() const { return triangles_; }
  // Throws std::invalid_argument for a count that is not a multiple of 3 or
  // an index outside the vertices.
  void setTriangles(std::vector<int32_t> triangles);
  // Drops vertices, texture coordinates and triangles.
  void Clear();

 private:
  std::vector<Vector3> vertices_;
  std::vector<Vector2> uv_;
  std::vector<int32_t> triangles_;
};

}  // namespace gh::engine
