// Lines of UTF-8 text drawn glyph by glyph from the glyph cache: the pen
// starts on the baseline and moves by each glyph's advance. Tabs advance
// four spaces; other control characters draw nothing.
#pragma once

#include <string_view>

#include "platform/engine/render/GlyphCache.h"
#include "platform/engine/render/Raster.h"

namespace gh::engine::render {

struct TextStyle {
  bool bold = false;
  bool italic = false;
};

class TextPainter {
 public:
  TextPainter(GlyphCache& glyphs, Raster& raster) : glyphs_(glyphs), raster_(raster) {}

  // The advance of `line` (up to its first newline) at `pixelSize`.
  float lineWidth(std::string_view line, int pixelSize);
  // Draws `line` (up to its first newline) with the pen at (x, baseline);
  // returns the pen's x after it, or where drawing stopped at the clip's
  // right edge. Bold draws each glyph twice, a pixel apart; italic slants
  // its rows, one pixel to the right for every five above the baseline.
  float drawLine(std::string_view line, float x, float baseline, int pixelSize, Rgba8 color, TextStyle style = {});

 private:
  // Calls `each(glyph, pen)` for the glyphs of `line` until the pen passes `stopAt`.
  template <class F>
  float walk(std::string_view line, float x, int pixelSize, F&& each, float stopAt);

  GlyphCache& glyphs_;
  Raster& raster_;
};

}  // namespace gh::engine::render
