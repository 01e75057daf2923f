// A UI graphic whose geometry is its own quad mesh: four vertices and their
// texture coordinates, drawn with `texture` (plain white without one) as the
// two triangles (0, 1, 2) and (1, 0, 3). The vertices reach the mesh only on
// creation; scripts that change `uv` call UpdateMesh to show it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/CanvasRenderer.h"
#include "platform/engine/Component.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/Ui.h"
#include "platform/engine/Vectors.h"

namespace gh {

class RawGraphic : public engine::Graphic {
 public:
  // The engine's canvas-update phase in which graphics hand over their
  // geometry before the canvas draws.
  static constexpr int32_t kPreRender = 3;
  static constexpr std::array<int32_t, 6> kTriangles{0, 1, 2, 1, 0, 3};

  std::string typeName() const override { return "RawGraphic"; }

  std::shared_ptr<engine::Mesh> mesh;
  std::shared_ptr<engine::Texture2D> texture;
  std::vector<engine::Vector3> vertices{{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}};
  std::vector<engine::Vector2> uv{{0, 0}, {1, 1}, {1, 0}, {0, 1}};

  // `texture`, or the engine's plain white texture when none is set.
  std::shared_ptr<engine::Texture2D> mainTexture() const;
  // Creation: makes the mesh from vertices, uv and the fixed triangles and
  // hands it to the object's canvas renderer (added when missing).
  void Awake() override;
  // Copies uv into the mesh and hands the mesh to the canvas renderer.
  void UpdateMesh();
  // The graphic's rebuild for phase `update`; in the pre-render phase of a
  // renderer that is not culled, also UpdateMesh.
  void Rebuild(int32_t update);

  const std::shared_ptr<engine::CanvasRenderer>& canvasRenderer() const { return canvasRenderer_; }

 private:
  void handOver();
  std::shared_ptr<engine::CanvasRenderer> canvasRenderer_;
};

}  // namespace gh
