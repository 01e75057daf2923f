// The software renderer: one frame of the scene at the screen's size (the
// player's --screen), the canvas graphics first, greyed when the main
// camera's greyscale effect is on, then the immediate-mode GUI's draw list
// on top. Keep one for the run: it holds the font, the glyph
// cache and the converted textures.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/render/Frame.h"
#include "platform/engine/render/GlyphCache.h"
#include "platform/engine/render/TexturePictures.h"

namespace gh::engine::render {

class Renderer {
 public:
  // The colour the frame starts from.
  static constexpr Rgba8 kBackground{0, 0, 0, 255};

  explicit Renderer(const std::vector<std::string>& fontPaths = knownFontPaths());

  // The frame stays valid until the next call. Row 0 is the top of the
  // screen; every pixel is opaque.
  const Frame& renderFrame(const Engine& engine);

  // Empty, or one line saying no CJK font was found (text then draws as boxes).
  const std::string& fontProblem() const { return glyphs_.problem(); }
  // Pixels the last frame's draws touched, each time it was touched.
  uint64_t pixelsTouched() const { return touched_; }

 private:
  GlyphCache glyphs_;
  TexturePictures pictures_;
  Frame frame_;
  uint64_t touched_ = 0;
};

}  // namespace gh::engine::render
