// What a UI graphic hands the canvas to draw: a snapshot of a mesh (later
// changes to the mesh show only once it is handed over again) and the
// texture to draw it with. A culled renderer is skipped by the renderer and
// by the graphic's rebuild.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Texture2D.h"

namespace gh::engine {

class CanvasRenderer final : public Component {
 public:
  std::string typeName() const override { return "CanvasRenderer"; }

  // The geometry as it was handed over.
  struct Geometry {
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    std::vector<int32_t> triangles;
  };

  // Nothing to draw: no geometry, no texture.
  void Clear();
  void SetMesh(const Mesh& mesh);
  void SetTexture(std::shared_ptr<Texture2D> texture) { texture_ = std::move(texture); }

  // nullopt after Clear and before the first SetMesh.
  const std::optional<Geometry>& geometry() const { return geometry_; }
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  bool cull = false;

 private:
  std::optional<Geometry> geometry_;
  std::shared_ptr<Texture2D> texture_;
};

}  // namespace gh::engine
