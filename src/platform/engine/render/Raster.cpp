/*
 * Draws rectangles, pictures, triangles and glyph masks into a Frame held by reference. Shapes are
 * first cut to the clip box, which lies inside the frame, so the pixel loops write without further
 * bounds checks. A pixel belongs to a shape when its centre, at x + 0.5, lies in it, which lets
 * adjoining shapes meet without a gap or a double blend. Colours are not premultiplied, and
 * touched_ counts the pixels the shapes cover. The clip is taken from the frame's size, so after a
 * resize setClip or resetClip must run before drawing.
 */
#include "platform/engine/render/Raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gh::engine::render {
namespace {

// x / 255, rounded, for x in [0, 255 * 255].
inline uint32_t div255(uint32_t x) {
  // Adding the high byte turns a division by 256 into one by 255: 65025 becomes 65153, plus 254 is
  // 65407, and the shift gives 255.
  x += 128;
  return (x + (x >> 8)) >> 8;
}

inline void blend(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // Both shortcuts give what the formula below would, without its multiplications.
  if (a == 0) return;
  if (a == 255) {
    d[0] = static_cast<uint8_t>(r), d[1] = static_cast<uint8_t>(g), d[2] = static_cast<uint8_t>(b), d[3] = 255;
    return;
  }
  const uint32_t keep = 255 - a;
  // The weights add up to 255, so the sum stays within div255's range: 200 at alpha 128 over 100
  // is (25600 + 12700) / 255, rounded to 150.
  d[0] = static_cast<uint8_t>(div255(r * a + d[0] * keep));
  d[1] = static_cast<uint8_t>(div255(g * a + d[1] * keep));
  d[2] = static_cast<uint8_t>(div255(b * a + d[2] * keep));
  d[3] = static_cast<uint8_t>(a + div255(d[3] * keep));
}

inline void blendTinted(uint8_t* d, const uint8_t* s, Rgba8 tint) {
  blend(d, div255(s[0] * tint.r), div255(s[1] * tint.g), div255(s[2] * tint.b), div255(s[3] * tint.a));
}

bool finite(float a, float b, float c, float d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// A texel index for a texture coordinate in texels, clamped to the picture.
inline int texelIndex(double t, int size) {
  // The clamp is done in double, before the cast, because converting a value too large for int is
  // undefined. The size must be at least 1, which usable ensures.
  return static_cast<int>(std::clamp(std::floor(t), 0.0, static_cast<double>(size - 1)));
}

// The two texels around a coordinate in texels and the weight of the
// second, out of 256; the picture's edge texels repeat.
struct Tap {
  int i0, i1;
  uint32_t weight;
};
inline Tap bilinearTap(double t, int size) {
  // Texel centres lie at halves, so 2.75 becomes 2.25: texels 2 and 3, the second with weight 64.
  t -= 0.5;
  if (!(t > 0)) return {0, 0, 0};
  // From the last texel's centre on there is no right neighbour, and i + 1 would leave the
  // picture.
  if (t >= size - 1) return {size - 1, size - 1, 0};
  const int i = static_cast<int>(t);
  return {i, i + 1, static_cast<uint32_t>((t - i) * 256.0)};
}

inline uint32_t lerp256(uint32_t a, uint32_t b, uint32_t w) { return (a * (256 - w) + b * w) >> 8; }

Rgba8 sample(const Picture& p, float u, float v, Filter filter) {
  // v runs upwards but rows run down, so v = 1 is the top edge of row 0.
  const double sx = static_cast<double>(u) * p.width, sy = (1.0 - v) * p.height;
  if (filter == Filter::Nearest) {
    const uint8_t* t = p.texel(texelIndex(sx, p.width), texelIndex(sy, p.height));
    return {t[0], t[1], t[2], t[3]};
  }
  const Tap x = bilinearTap(sx, p.width), y = bilinearTap(sy, p.height);
  const uint8_t *a = p.texel(x.i0, y.i0), *b = p.texel(x.i1, y.i0), *c = p.texel(x.i0, y.i1), *d = p.texel(x.i1, y.i1);
  Rgba8 out;
  uint8_t* o = &out.r;
  for (int k = 0; k < 4; ++k)
    o[k] = static_cast<uint8_t>(lerp256(lerp256(a[k], b[k], x.weight), lerp256(c[k], d[k], x.weight), y.weight));
  return out;
}

// The texel reads check nothing themselves, so pictures must pass here first. A buffer larger than
// needed is accepted.
bool usable(const Picture& p) {
  return p.width > 0 && p.height > 0 && p.rgba.size() >= static_cast<size_t>(p.width) * p.height * 4;
}

}  // namespace

Rgba8 toRgba8(const Color& c) {
  auto channel = [](float v) {
    // Written as a negation so that NaN becomes 0 as well; 0.5 gives 127.5, rounded to 128.
    if (!(v > 0)) return uint8_t{0};
    return v >= 1 ? uint8_t{255} : static_cast<uint8_t>(std::lround(v * 255.0f));
  };
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

Rgba8 multiply(Rgba8 a, Rgba8 b) {
  return {static_cast<uint8_t>(div255(a.r * b.r)), static_cast<uint8_t>(div255(a.g * b.g)),
          static_cast<uint8_t>(div255(a.b * b.b)), static_cast<uint8_t>(div255(a.a * b.a))};
}

Raster::Raster(Frame& frame) : frame_(frame) { resetClip(); }

void Raster::setClip(const Area& area) {
  // coveredBox cuts to the current clip, so the clip is widened to the frame first; otherwise
  // successive clips could only shrink.
  resetClip();
  clip_ = coveredBox(area);
}

void Raster::resetClip() { clip_ = {0, 0, frame_.width, frame_.height}; }

Raster::Box Raster::coveredBox(const Area& a) const {
  if (!finite(a.x, a.y, a.width, a.height) || !(a.width > 0) || !(a.height > 0)) return {};
  auto edge = [](double v, int lo, int hi) {
    // Gives the first pixel whose centre is at or past v, and serves as an exclusive end too. From
    // 10.5 with width 2 the pixels are 10 and 11, and a neighbour starting at 12.5 begins with 12.
    return static_cast<int>(std::clamp(std::ceil(v - 0.5), static_cast<double>(lo), static_cast<double>(hi)));
  };
  const double x = a.x, y = a.y;
  return {edge(x, clip_.x0, clip_.x1), edge(y, clip_.y0, clip_.y1), edge(x + a.width, clip_.x0, clip_.x1),
          edge(y + a.height, clip_.y0, clip_.y1)};
}

// Overwrites the whole frame, alpha included, without blending and whatever the clip.
void Raster::clear(Rgba8 c) {
  for (int y = 0; y < frame_.height; ++y) {
    uint8_t* d = frame_.pixel(0, y);
    for (int x = 0; x < frame_.width; ++x, d += 4) d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
  }
}

void Raster::fillRect(const Area& area, Rgba8 c) {
  const Box box = coveredBox(area);
  if (box.empty() || c.a == 0) return;
  touched_ += static_cast<uint64_t>(box.x1 - box.x0) * (box.y1 - box.y0);
  for (int y = box.y0; y < box.y1; ++y) {
    uint8_t* d = frame_.pixel(box.x0, y);
    for (int x = box.x0; x < box.x1; ++x, d += 4) blend(d, c.r, c.g, c.b, c.a);
  }
}

void Raster::strokeRect(const Area& a, float t, Rgba8 c) {
  if (!(t > 0) || !finite(a.x, a.y, a.width, a.height)) return;
  // Half the shorter side is the limit, so opposite edges can meet but not overlap.
  t = std::min({t, a.width / 2, a.height / 2});
  fillRect({a.x, a.y, a.width, t}, c);
  fillRect({a.x, a.y + a.height - t, a.width, t}, c);
  // The sides leave out the corners, which the top and bottom strips already cover, so a
  // translucent colour is blended there once. In a height of 40 with t = 2 they are 36 tall.
  fillRect({a.x, a.y + t, t, a.height - 2 * t}, c);
  fillRect({a.x + a.width - t, a.y + t, t, a.height - 2 * t}, c);
}

void Raster::drawPicture(const Area& area, const Picture& picture, const UvRect& uv, Rgba8 tint, Filter filter) {
  if (!usable(picture) || !finite(uv.x, uv.y, uv.width, uv.height) || tint.a == 0) return;
  const Box box = coveredBox(area);
  if (box.empty()) return;
  touched_ += static_cast<uint64_t>(box.x1 - box.x0) * (box.y1 - box.y0);
  // At its own size a picture has one texel for each pixel, so the nearest texel is taken even
  // when Bilinear is asked for, and fractional positions do not blur it. Half of a picture 64 wide
  // drawn 32 wide counts as own size.
  const bool ownSize = std::abs(uv.width * picture.width - area.width) < 1e-3f &&
                       std::abs(uv.height * picture.height - area.height) < 1e-3f;
  if (filter == Filter::Nearest || ownSize)
    drawNearest(box, area, picture, uv, tint);
  else
    drawBilinear(box, area, picture, uv, tint);
}

void Raster::drawNearest(const Box& box, const Area& area, const Picture& p, const UvRect& uv, Rgba8 tint) {
  // The column mapping is the same for each row, so it is worked out once, as byte offsets into a
  // row.
  columns_.resize(static_cast<size_t>(box.x1 - box.x0));
  for (int x = box.x0; x < box.x1; ++x) {
    // Measured from area.x, not box.x0, so clipping does not shift the picture. With area.x 10,
    // width 4 and a picture 8 wide under a full uv, pixel 10 gives f = 0.125 and texel 1.
    const double f = (x + 0.5 - area.x) / area.width;
    columns_[x - box.x0] = texelIndex((uv.x + uv.width * f) * p.width, p.width) * 4;
  }
  // The default colour stands for no tint, and testing it here spares the inner loop a
  // multiplication per channel.
  const bool white = tint == Rgba8{};
  for (int y = box.y0; y < box.y1; ++y) {
    const double f = (y + 0.5 - area.y) / area.height;
    // The screen's y runs down and v runs up, hence 1 - f.
    const double v = uv.y + uv.height * (1.0 - f);
    const uint8_t* row = p.texel(0, texelIndex((1.0 - v) * p.height, p.height));
    uint8_t* d = frame_.pixel(box.x0, y);
    if (white) {
      for (int column : columns_) {
        const uint8_t* s = row + column;
        blend(d, s[0], s[1], s[2], s[3]);
        d += 4;
      }
    } else {
      for (int column : columns_) {
        blendTinted(d, row + column, tint);
        d += 4;
      }
    }
  }
}

void Raster::drawBilinear(const Box& box, const Area& area, const Picture& p, const UvRect& uv, Rgba8 tint) {
  const size_t n = static_cast<size_t>(box.x1 - box.x0);
  columns_.resize(n);
  weights_.resize(n);
  std::vector<int> seconds(n);
  for (int x = box.x0; x < box.x1; ++x) {
    const double f = (x + 0.5 - area.x) / area.width;
    const Tap t = bilinearTap((uv.x + uv.width * f) * p.width, p.width);
    columns_[x - box.x0] = t.i0 * 4;
    seconds[x - box.x0] = t.i1 * 4;
    weights_[x - box.x0] = static_cast<uint16_t>(t.weight);
  }
  // Each source row is scaled to the drawn width once, while the rows
  // drawn from it last: an enlarged picture shares its rows over many lines.
  int cached[2] = {-1, -1};
  // Returns a row scaled across, from one of two slots if it is there. avoid names the row whose
  // pointer the caller still holds, so its slot is not overwritten. When rows 4 and 5 are followed
  // by 5 and 6, row 5 is found again and 6 replaces 4.
  auto scaledRow = [&](int row, int avoid) -> const uint8_t* {
    for (int s = 0; s < 2; ++s)
      if (cached[s] == row) return scaledRows_[s].data();
    const int slot = cached[0] == avoid ? 1 : 0;
    cached[slot] = row;
    std::vector<uint8_t>& out = scaledRows_[slot];
    out.resize(n * 4);
    const uint8_t* src = p.texel(0, row);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t *a = src + columns_[i], *b = src + seconds[i];
      const uint32_t w = weights_[i];
      for (int k = 0; k < 4; ++k) out[i * 4 + k] = static_cast<uint8_t>(lerp256(a[k], b[k], w));
    }
    return out.data();
  };
  const bool white = tint == Rgba8{};
  for (int y = box.y0; y < box.y1; ++y) {
    const double f = (y + 0.5 - area.y) / area.height;
    const double v = uv.y + uv.height * (1.0 - f);
    const Tap t = bilinearTap((1.0 - v) * p.height, p.height);
    const uint8_t* top = scaledRow(t.i0, -1);
    // With weight 0 the second row would add nothing, so it is not scaled at all.
    const uint8_t* bottom = t.weight == 0 ? top : scaledRow(t.i1, t.i0);
    uint8_t* d = frame_.pixel(box.x0, y);
    for (size_t i = 0; i < n; ++i, d += 4) {
      const uint8_t *a = top + i * 4, *b = bottom + i * 4;
      uint8_t s[4];
      for (int k = 0; k < 4; ++k) s[k] = static_cast<uint8_t>(lerp256(a[k], b[k], t.weight));
      if (white)
        blend(d, s[0], s[1], s[2], s[3]);
      else
        blendTinted(d, s, tint);
    }
  }
}

void Raster::drawTriangles(std::span<const Vertex> vertices, std::span<const uint32_t> indices, const Picture* texture,
                           Filter filter) {
  // A texture that is given but unusable draws nothing, while a null one leaves the plain vertex
  // colours.
  if (texture && !usable(*texture)) return;
  // One or two indices left over at the end form no triangle and are ignored.
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    drawTriangle(vertices[a], vertices[b], vertices[c], texture, filter);
  }
}

void Raster::drawTriangle(const Vertex& a, const Vertex& b0, const Vertex& c0, const Picture* texture, Filter filter) {
  for (const Vertex* v : {&a, &b0, &c0})
    if (!finite(v->x, v->y, v->u, v->v)) return;
  const Vertex* b = &b0;
  const Vertex* c = &c0;
  // Twice the signed area of p, q and the point: zero on the line through p and q, with a sign
  // that tells the side.
  auto edgeAt = [](const Vertex& p, const Vertex& q, double x, double y) {
    return (static_cast<double>(q.x) - p.x) * (y - p.y) - (static_cast<double>(q.y) - p.y) * (x - p.x);
  };
  double area = edgeAt(a, *b, c->x, c->y);
  // Swapping two corners turns the other winding around, so both are drawn and inside always means
  // three values of at least 0. Corners (0,0), (0,4), (4,0) give -16 and, once swapped, 16.
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  }
  // Corners on one line have no inside, and dividing by their area would fail.
  if (!(area > 1e-12)) return;
  // Pixels on an edge shared by two triangles belong to exactly one: the
  // edge runs one way in each, and only one of the two ways is taken.
  auto owns = [](const Vertex& p, const Vertex& q) { return q.y > p.y || (q.y == p.y && q.x < p.x); };
  // Each flag is for the edge opposite its corner, matching wa, wb and wc below.
  const bool ownA = owns(*b, *c), ownB = owns(*c, a), ownC = owns(a, *b);
  auto bound = [](double lo, double hi, int clipLo, int clipHi) {
    // Both ends include centres that lie exactly on the bound, since ownership settles edges
    // later: 2.5 to 5.5 gives pixels 2 to 5. The clamp comes before the cast, so far-off corners
    // stay within int.
    const double first = std::clamp(std::ceil(lo - 0.5), static_cast<double>(clipLo), static_cast<double>(clipHi));
    const double last = std::clamp(std::floor(hi - 0.5) + 1, static_cast<double>(clipLo), static_cast<double>(clipHi));
    return std::pair<int, int>{static_cast<int>(first), static_cast<int>(last)};
  };
  const auto [x0, x1] = bound(std::min({a.x, b->x, c->x}), std::max({a.x, b->x, c->x}), clip_.x0, clip_.x1);
  const auto [y0, y1] = bound(std::min({a.y, b->y, c->y}), std::max({a.y, b->y, c->y}), clip_.y0, clip_.y1);
  for (int y = y0; y < y1; ++y) {
    const double py = y + 0.5;
    uint8_t* d = frame_.pixel(std::max(x0, 0), y);
    for (int x = x0; x < x1; ++x, d += 4) {
      const double px = x + 0.5;
      const double wa = edgeAt(*b, *c, px, py), wb = edgeAt(*c, a, px, py), wc = edgeAt(a, *b, px, py);
      if (wa < 0 || wb < 0 || wc < 0) continue;
      if ((wa == 0 && !ownA) || (wb == 0 && !ownB) || (wc == 0 && !ownC)) continue;
      // Each edge value over the whole gives the weight of the opposite corner; the three add up
      // to 1, and the doubling of the areas cancels out.
      const double la = wa / area, lb = wb / area, lc = wc / area;
      auto mix = [&](uint8_t pa, uint8_t pb, uint8_t pc) {
        return static_cast<uint8_t>(std::clamp(std::lround(la * pa + lb * pb + lc * pc), 0L, 255L));
      };
      Rgba8 color{mix(a.color.r, b->color.r, c->color.r), mix(a.color.g, b->color.g, c->color.g),
                  mix(a.color.b, b->color.b, c->color.b), mix(a.color.a, b->color.a, c->color.a)};
      if (texture) {
        const float u = static_cast<float>(la * a.u + lb * b->u + lc * c->u);
        const float v = static_cast<float>(la * a.v + lb * b->v + lc * c->v);
        color = multiply(sample(*texture, u, v, filter), color);
      }
      blend(d, color.r, color.g, color.b, color.a);
      // Counted one by one, as the bounding box also holds pixels outside the triangle.
      ++touched_;
    }
  }
}

// Blends one colour through a mask of one byte a pixel, with stride bytes from row to row. The
// mask scales the colour's alpha: coverage 128 with alpha 200 blends at 100.
void Raster::drawCoverage(int x, int y, int width, int height, const uint8_t* coverage, int stride, Rgba8 color) {
  const int x0 = std::max(x, clip_.x0), y0 = std::max(y, clip_.y0);
  const int x1 = std::min(x + width, clip_.x1), y1 = std::min(y + height, clip_.y1);
  if (x0 >= x1 || y0 >= y1 || color.a == 0) return;
  touched_ += static_cast<uint64_t>(x1 - x0) * (y1 - y0);
  for (int row = y0; row < y1; ++row) {
    // Skips the part of the mask the clip cuts off: with x = -3 and the clip at 0, each row starts
    // at its byte 3.
    const uint8_t* s = coverage + static_cast<size_t>(row - y) * stride + (x0 - x);
    uint8_t* d = frame_.pixel(x0, row);
    for (int col = x0; col < x1; ++col, ++s, d += 4) blend(d, color.r, color.g, color.b, div255(*s * color.a));
  }
}

// Works on the whole frame whatever the clip, and leaves alpha as it is.
void Raster::greyscale(float offset) {
  // The offset is a share of full brightness, so 0.2 adds 51; a value that is not finite adds
  // nothing.
  const int shift = std::isfinite(offset) ? static_cast<int>(std::lround(std::clamp(offset, -1.0f, 1.0f) * 255)) : 0;
  uint8_t* d = frame_.rgba.data();
  const size_t n = static_cast<size_t>(frame_.width) * frame_.height;
  for (size_t i = 0; i < n; ++i, d += 4) {
    // The weights add up to 256, so white stays 255 before the shift. The shift can push the sum
    // out of range either way, hence the clamp.
    const int y = static_cast<int>((77u * d[0] + 150u * d[1] + 29u * d[2] + 128u) >> 8) + shift;
    d[0] = d[1] = d[2] = static_cast<uint8_t>(std::clamp(y, 0, 255));
  }
}

}  // namespace gh::engine::render
