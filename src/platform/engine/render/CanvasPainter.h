// The canvas graphics painted in their order: each canvas under the scene's
// roots by its sorting order, and inside it its objects depth first, parent
// before children. Images (colour, sprite, fill amount from the left), raw
// images (texture, colour, uvRect) and texts (font size, colour, alignment)
// are drawn into the rectangles the layout gives them; canvas renderers draw
// the mesh handed to them, its vertices in the local space of the nearest
// rect transform (origin at its pivot, canvas pixels, scaled as the layout
// scales it), with their texture.
#pragma once

#include <vector>

#include "platform/engine/CanvasRenderer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/render/TextPainter.h"
#include "platform/engine/render/TexturePictures.h"

namespace gh::engine::render {

class CanvasPainter {
 public:
  CanvasPainter(Raster& raster, TextPainter& text, GlyphCache& glyphs, TexturePictures& pictures)
      : raster_(raster), text_(text), glyphs_(glyphs), pictures_(pictures) {}

  void paint(const Engine& engine);

 private:
  void paintObject(const GameObject& object, const Engine& engine);
  void paintImage(const Image& image, const Area& area);
  void paintRawImage(const RawImage& image, const Area& area);
  void paintText(const Text& text, const Area& area);
  void paintMesh(const CanvasRenderer& renderer, const GameObject& object, const Engine& engine);

  Raster& raster_;
  TextPainter& text_;
  GlyphCache& glyphs_;
  TexturePictures& pictures_;
  std::vector<Vertex> vertices_;
  std::vector<uint32_t> indices_;
};

}  // namespace gh::engine::render
