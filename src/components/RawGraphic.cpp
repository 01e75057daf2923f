#include "components/RawGraphic.h"

#include <stdexcept>

#include "platform/engine/GameObject.h"

namespace gh {

std::shared_ptr<engine::Texture2D> RawGraphic::mainTexture() const {
  return texture ? texture : engine::Texture2D::whiteTexture();
}

void RawGraphic::Awake() {
  canvasRenderer_ = gameObject().GetComponent<engine::CanvasRenderer>();
  if (!canvasRenderer_) canvasRenderer_ = gameObject().AddComponent<engine::CanvasRenderer>();
  mesh = std::make_shared<engine::Mesh>();
  mesh->setVertices(vertices);
  mesh->setUv(uv);
  mesh->setTriangles({kTriangles.begin(), kTriangles.end()});
  canvasRenderer_->Clear();
  mesh->setUv(uv);
  handOver();
}

void RawGraphic::UpdateMesh() {
  if (!mesh) throw std::logic_error("RawGraphic.UpdateMesh: the graphic on '" + gameObject().name() + "' has no mesh");
  mesh->setUv(uv);
  handOver();
}

void RawGraphic::Rebuild(int32_t update) {
  if (update == kPreRender && !canvasRenderer_->cull) UpdateMesh();
}

// The mesh and the texture to draw it with, as the graphic's rebuild hands
// both to the renderer.
void RawGraphic::handOver() {
  canvasRenderer_->SetMesh(*mesh);
  canvasRenderer_->SetTexture(mainTexture());
}

}  // namespace gh
