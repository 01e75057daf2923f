// Drawing into a frame: filled rectangles, pictures mapped onto rectangles,
// textured triangles and glyph coverage, each alpha-blended over what is
// there, inside a clip rectangle. Coordinates are frame pixels, origin top
// left, y down; a pixel is covered when its centre lies inside the shape.
// Shapes with NaN, infinite, zero or negative extents draw nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/engine/Ui.h"
#include "platform/engine/render/Frame.h"

namespace gh::engine::render {

struct Rgba8 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};
// An engine colour in 8 bits a channel, clamped; NaN counts as 0.
Rgba8 toRgba8(const Color& color);
// Channel-wise product, as a tint multiplies a texel.
Rgba8 multiply(Rgba8 a, Rgba8 b);

// A rectangle in frame pixels.
struct Area {
  float x = 0, y = 0, width = 0, height = 0;
};

// A texture as the renderer samples it: RGBA8, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* texel(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// The part of a picture drawn, in texture coordinates: origin bottom left,
// 1 the picture's full width or height, as the engine's uvRect.
struct UvRect {
  float x = 0, y = 0, width = 1, height = 1;
};

enum class Filter { Nearest, Bilinear };

// A triangle corner: position in frame pixels, texture coordinates (origin
// bottom left) and a colour multiplying the texel.
struct Vertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
  Rgba8 color;
};

class Raster {
 public:
  explicit Raster(Frame& frame);

  // Drawing stays inside `area` (and the frame) until the clip changes.
  void setClip(const Area& area);
  void resetClip();

  void clear(Rgba8 color);
  void fillRect(const Area& area, Rgba8 color);
  // The outline of `area`, `thickness` pixels wide, inside it.
  void strokeRect(const Area& area, float thickness, Rgba8 color);
  // `uv` of `picture` stretched over `area`, each texel multiplied by
  // `tint`. A picture drawn at its own size is copied texel for texel.
  void drawPicture(const Area& area, const Picture& picture, const UvRect& uv, Rgba8 tint, Filter filter);
  // Triangles of `vertices` by `indices`, three a triangle; a triangle with
  // an index out of range or a corner that is not finite is skipped. No
  // texture: the vertex colours alone.
  void drawTriangles(std::span<const Vertex> vertices, std::span<const uint32_t> indices, const Picture* texture,
                     Filter filter);
  // An 8-bit coverage mask (a glyph) at pixel (x, y), in `color`.
  void drawCoverage(int x, int y, int width, int height, const uint8_t* coverage, int stride, Rgba8 color);
  // Every pixel of the frame turned to its luminance, shifted by
  // `offset` (-1 to 1 of the full range).
  void greyscale(float offset = 0);

  // The clip's pixel columns [left, right) and rows [top, bottom).
  int clipLeft() const { return clip_.x0; }
  int clipRight() const { return clip_.x1; }
  int clipTop() const { return clip_.y0; }
  int clipBottom() const { return clip_.y1; }

  // Pixels touched by the draws so far (a pixel drawn twice counts twice).
  uint64_t pixelsTouched() const { return touched_; }

 private:
  struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
  };
  // The pixels whose centres lie in `area`, inside the clip.
  Box coveredBox(const Area& area) const;
  void drawNearest(const Box& box, const Area& area, const Picture& picture, const UvRect& uv, Rgba8 tint);
  void drawBilinear(const Box& box, const Area& area, const Picture& picture, const UvRect& uv, Rgba8 tint);
  void drawTriangle(const Vertex& a, const Vertex& b, const Vertex& c, const Picture* texture, Filter filter);

  Frame& frame_;
  Box clip_;
  uint64_t touched_ = 0;
  // Bilinear draws: the picture's rows scaled to the drawn width.
  std::vector<uint8_t> scaledRows_[2];
  std::vector<int> columns_;
  std::vector<uint16_t> weights_;
};

}  // namespace gh::engine::render
