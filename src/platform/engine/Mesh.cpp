/*
 * Stores geometry in three arrays and checks new data against the others before moving it in, so a
 * refused change leaves the mesh as it was. Vertices come first, because texture coordinates and
 * triangle indices are checked against the current vertex count. To go to fewer vertices than the
 * old triangles use, call Clear or replace the triangles beforehand.
 */
#include "platform/engine/Mesh.h"

#include <algorithm>
#include <stdexcept>

namespace gh::engine {

// Counts the elements in use, not the spare capacity of the vectors.
int64_t Mesh::memorySize() const {
  return static_cast<int64_t>(vertices_.size() * sizeof(Vector3) + uv_.size() * sizeof(Vector2) +
                              triangles_.size() * sizeof(int32_t));
}

void Mesh::setVertices(std::vector<Vector3> vertices) {
  // With triangles {0, 1, 2}, two vertices are refused because 2 >= 2. The cast relies on
  // setTriangles letting no negative index in.
  const auto past = std::find_if(triangles_.begin(), triangles_.end(),
                                 [&](int32_t i) { return static_cast<size_t>(i) >= vertices.size(); });
  if (past != triangles_.end())
    throw std::invalid_argument("Mesh.vertices: " + std::to_string(vertices.size()) +
                                " vertices are too few, the triangles refer to vertex " + std::to_string(*past));
  vertices_ = std::move(vertices);
  // An equal count keeps the old coordinates, even if the positions changed.
  if (uv_.size() != vertices_.size()) uv_.clear();
}

void Mesh::setUv(std::vector<Vector2> uv) {
  if (!uv.empty() && uv.size() != vertices_.size())
    throw std::invalid_argument("Mesh.uv: " + std::to_string(uv.size()) + " texture coordinates for " +
                                std::to_string(vertices_.size()) + " vertices; the counts must match");
  uv_ = std::move(uv);
}

void Mesh::setTriangles(std::vector<int32_t> triangles) {
  if (triangles.size() % 3 != 0)
    throw std::invalid_argument("Mesh.triangles: " + std::to_string(triangles.size()) +
                                " indices are not whole triangles (a multiple of 3)");
  for (size_t i = 0; i < triangles.size(); ++i) {
    if (triangles[i] < 0 || static_cast<size_t>(triangles[i]) >= vertices_.size())
      throw std::invalid_argument("Mesh.triangles: index " + std::to_string(triangles[i]) + " at " +
                                  std::to_string(i) + " is outside the " + std::to_string(vertices_.size()) +
                                  " vertices");
  }
  triangles_ = std::move(triangles);
}

void Mesh::Clear() {
  vertices_.clear();
  uv_.clear();
  triangles_.clear();
}

}  // namespace gh::engine
