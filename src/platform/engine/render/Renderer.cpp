/*
 * Builds one frame by running the painters in a fixed order over a single Raster that wraps
 * frame_. The painters and the Raster last only for the call, while the glyph cache, the converted
 * pictures and the pixel buffer carry over to the next one.
 */
#include "platform/engine/render/Renderer.h"

#include "platform/engine/Camera.h"
#include "platform/engine/GrayscaleEffect.h"
#include "platform/engine/render/CanvasPainter.h"
#include "platform/engine/render/GuiPainter.h"
#include "platform/engine/render/Raster.h"
#include "platform/engine/render/TextPainter.h"

namespace gh::engine::render {

Renderer::Renderer(const std::vector<std::string>& fontPaths) : glyphs_(fontPaths) {}

const Frame& Renderer::renderFrame(const Engine& engine) {
  if (frame_.width != engine.screen.width || frame_.height != engine.screen.height)
    frame_.resize(engine.screen.width, engine.screen.height);
  Raster raster(frame_);
  raster.clear(kBackground);
  TextPainter text(glyphs_, raster);
  CanvasPainter(raster, text, glyphs_, pictures_).paint(engine);
  // The main camera's image effect greys what the camera shows; the GUI is drawn after it.
  if (const Camera* camera = Camera::main(engine))
    if (const auto effect = camera->gameObject().GetComponent<GrayscaleEffect>(); effect && effect->enabled())
      raster.greyscale(effect->rampOffset);
  GuiPainter(raster, text, glyphs_).paint(engine.gui.drawList());
  // Runs after the painters, since erasing an entry ends the life of a Picture pointer that of()
  // returned for it.
  pictures_.prune();
  touched_ = raster.pixelsTouched();
  return frame_;
}

}  // namespace gh::engine::render
