#include "platform/engine/CanvasRenderer.h"

namespace gh::engine {

void CanvasRenderer::Clear() {
  geometry_.reset();
  texture_.reset();
}

void CanvasRenderer::SetMesh(const Mesh& mesh) {
  geometry_ = Geometry{mesh.vertices(), mesh.uv(), mesh.triangles()};
}

}  // namespace gh::engine
