/*
 * Measures and draws single lines of text through one shared loop, walk(), so both advance the pen
 * by the same rules. lineWidth() passes a callback that does nothing, while drawLine() passes one
 * that hands each glyph's coverage to the raster. The raster's clip decides which lines are
 * skipped and where the walk ends.
 */
#include "platform/engine/render/TextPainter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Utf8.h"

namespace gh::engine::render {

template <class F>
float TextPainter::walk(std::string_view line, float x, int pixelSize, F&& each, float stopAt) {
  const auto* data = reinterpret_cast<const uint8_t*>(line.data());
  size_t i = 0;
  while (i < line.size() && x < stopAt) {
    const char32_t cp = decodeUtf8At(data, line.size(), i);
    if (cp == U'\n') break;
    if (cp == U'\t') {
      x += 4 * glyphs_.glyph(U' ', pixelSize).advance;
      continue;
    }
    // Skipped with no advance, so a carriage return before the newline adds no width.
    if (cp < 0x20 || cp == 0x7F) continue;
    const Glyph& g = glyphs_.glyph(cp, pixelSize);
    each(g, x);
    x += g.advance;
  }
  return x;
}

float TextPainter::lineWidth(std::string_view line, int pixelSize) {
  return walk(line, 0, pixelSize, [](const Glyph&, float) {}, std::numeric_limits<float>::infinity());
}

float TextPainter::drawLine(std::string_view line, float x, float baseline, int pixelSize, Rgba8 color, TextStyle style) {
  if (!std::isfinite(x) || !std::isfinite(baseline)) return x;
  // The clamp keeps the rounded value well inside int range, with room for the glyph offsets added
  // later.
  const int y = static_cast<int>(std::lround(std::clamp(baseline, -1e6f, 1e6f)));
  // Glyphs stay well within twice the pixel size of the baseline; a line
  // off the clip's rows, and the part past its right edge, is not walked.
  if (y + 2 * pixelSize < raster_.clipTop() || y - 2 * pixelSize >= raster_.clipBottom()) return x;
  const float stopAt = static_cast<float>(raster_.clipRight()) + 1;
  return walk(line, x, pixelSize, [&](const Glyph& g, float pen) {
    if (g.coverage.empty()) return;
    const int gx = static_cast<int>(std::lround(std::clamp(pen, -1e6f, 1e6f))) + g.left;
    // The second bold pass leaves the pen alone, so a bold line is as wide as lineWidth() says.
    const int passes = style.bold ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      if (!style.italic) {
        raster_.drawCoverage(gx + pass, y - g.top, g.width, g.height, g.coverage.data(), g.width, color);
        continue;
      }
      for (int row = 0; row < g.height; ++row) {
        const int above = g.top - row;  // rows above the baseline
        // Integer division truncates towards zero, so 4 is taken off below the baseline to round
        // down instead: above = 5 gives 1, 4 gives 0, -1 gives -1 and -6 gives -2.
        const int slant = (above >= 0 ? above : above - 4) / 5;
        raster_.drawCoverage(gx + pass + slant, y - g.top + row, g.width, 1,
                             g.coverage.data() + static_cast<size_t>(row) * g.width, g.width, color);
      }
    }
  }, stopAt);
}

}  // namespace gh::engine::render
