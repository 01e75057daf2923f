/*
 * Walks the scene for its topmost canvases, sorts them and paints each one's object tree into the
 * raster, later drawings over earlier ones. An object's components are drawn in the order it holds
 * them, before its children. Images, raw images and texts share one rectangle per object, flipped
 * from the layout's bottom-left origin to the frame's top-left one, while meshes take their own
 * map from local space to the screen. The vertex and index buffers are members reused from mesh to
 * mesh, so their content holds only within one paintMesh call.
 */
#include "platform/engine/render/CanvasPainter.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/engine/RectTransform.h"

namespace gh::engine::render {
namespace {

struct CanvasRoot {
  const GameObject* object;
  int sortingOrder;
};

// The active objects that carry the topmost canvas of their branch.
void findCanvases(const GameObject& object, std::vector<CanvasRoot>& out) {
  // An inactive object hides its whole branch, canvases below it included.
  if (!object.activeSelf()) return;
  if (const auto canvas = object.GetComponent<Canvas>(); canvas && canvas->enabled()) {
    out.push_back({&object, canvas->sortingOrder});
    // The search stops here: a canvas further down is painted with this tree by paintObject, and
    // listing it as well would draw it twice.
    return;
  }
  for (const auto& child : object.children()) findCanvases(*child, out);
}

bool drawn(const Component& c) { return c.enabled() && !c.destroyed(); }

// Where a point of an object's local space lands on the screen (origin
// bottom left): screen = origin + scale * local.
struct LocalToScreen {
  Vector2 origin;
  Vector2 scale{1, 1};
};

// Climbs to the nearest object with a rect transform and compares two views of its rectangle,
// local and on screen. Local x -50 and width 100 shown at screen x 200 with width 200 give scale 2
// and origin 200 - 2 * -50 = 300, so local 0 lands on 300.
LocalToScreen localToScreen(const GameObject& object, const Engine& engine) {
  for (const GameObject* o = &object; o; o = o->parent()) {
    const auto rt = o->GetComponent<RectTransform>();
    if (!rt) continue;
    const std::optional<Rect> screen = screenRectOf(*o);
    // Without a screen rectangle no further ancestor is tried; the fallback at the end applies.
    if (!screen) break;
    const Rect local = rt->rect();
    LocalToScreen m;
    // A zero extent would divide by zero and counts as scale 1. abs keeps the sign of a negative
    // extent out of the scale, and min below then picks the true left or bottom edge.
    m.scale.x = local.width != 0 ? screen->width / std::abs(local.width) : 1;
    m.scale.y = local.height != 0 ? screen->height / std::abs(local.height) : 1;
    m.origin = {screen->x - m.scale.x * std::min(local.x, local.x + local.width),
                screen->y - m.scale.y * std::min(local.y, local.y + local.height)};
    return m;
  }
  // Straight under the canvas: its pivot is the middle of the screen.
  return {{engine.screen.width / 2.0f, engine.screen.height / 2.0f}, {1, 1}};
}

}  // namespace

void CanvasPainter::paint(const Engine& engine) {
  std::vector<CanvasRoot> canvases;
  for (const auto& root : engine.roots()) findCanvases(*root, canvases);
  // The sort is stable, so canvases of equal order keep the order of the scene walk.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const CanvasRoot& a, const CanvasRoot& b) { return a.sortingOrder < b.sortingOrder; });
  for (const CanvasRoot& c : canvases) paintObject(*c.object, engine);
}

void CanvasPainter::paintObject(const GameObject& object, const Engine& engine) {
  if (!object.activeSelf()) return;
  // The object's rectangle, laid out once and only when a graphic needs it.
  bool laidOut = false;
  std::optional<Area> area;
  auto areaOf = [&]() -> const std::optional<Area>& {
    // A flag of its own is needed, since an object without a rectangle leaves area empty and would
    // otherwise be laid out again for each graphic.
    if (!laidOut) {
      laidOut = true;
      // Screen rectangles have their origin at the bottom left; the frame's is at the top left.
      if (const std::optional<Rect> r = screenRectOf(object))
        area = Area{r->x, static_cast<float>(engine.screen.height) - (r->y + r->height), r->width, r->height};
    }
    return area;
  };
  for (const auto& c : object.components()) {
    if (!drawn(*c)) continue;
    if (const auto* mesh = dynamic_cast<const CanvasRenderer*>(c.get())) {
      paintMesh(*mesh, object, engine);
    } else if (const auto* image = dynamic_cast<const Image*>(c.get())) {
      if (areaOf()) paintImage(*image, *areaOf());
    } else if (const auto* raw = dynamic_cast<const RawImage*>(c.get())) {
      if (areaOf()) paintRawImage(*raw, *areaOf());
    } else if (const auto* text = dynamic_cast<const Text*>(c.get())) {
      if (areaOf()) paintText(*text, *areaOf());
    }
  }
  for (const auto& child : object.children()) paintObject(*child, engine);
}

void CanvasPainter::paintMesh(const CanvasRenderer& renderer, const GameObject& object, const Engine& engine) {
  if (renderer.cull || !renderer.geometry()) return;
  const CanvasRenderer::Geometry& g = *renderer.geometry();
  const LocalToScreen m = localToScreen(object, engine);
  const float screenHeight = static_cast<float>(engine.screen.height);
  vertices_.clear();
  for (size_t i = 0; i < g.vertices.size(); ++i) {
    // The uv list may be shorter than the vertices; a vertex past its end gets (0, 0).
    const Vector2 uv = i < g.uv.size() ? g.uv[i] : Vector2{};
    vertices_.push_back({m.origin.x + m.scale.x * g.vertices[i].x,
                         screenHeight - (m.origin.y + m.scale.y * g.vertices[i].y), uv.x, uv.y, Rgba8{}});
  }
  // A negative index becomes one far out of range, and its triangle is skipped.
  indices_.assign(g.triangles.begin(), g.triangles.end());
  // With no picture the triangles are filled from the vertex colours alone.
  const Picture* texture = pictures_.of(renderer.texture());
  raster_.drawTriangles(vertices_, indices_, texture, Filter::Bilinear);
}

void CanvasPainter::paintImage(const Image& image, const Area& area) {
  const float fill = image.fillAmount();
  // The same factor cuts the texture span below, so the picture is cropped, not squeezed: fill
  // 0.25 in an area 200 wide draws 50 pixels with the left quarter of the sprite.
  const Area filled{area.x, area.y, area.width * fill, area.height};
  const Rgba8 tint = toRgba8(image.color);
  const Picture* picture = image.sprite ? pictures_.of(image.sprite->texture) : nullptr;
  if (!picture) {
    raster_.fillRect(filled, tint);
    return;
  }
  // The sprite's pixel rectangle (origin bottom left) as texture coordinates.
  UvRect uv;
  const Rect& s = image.sprite->rect;
  if (s.width > 0 && s.height > 0) {
    const float w = static_cast<float>(picture->width), h = static_cast<float>(picture->height);
    // A sprite at x 64 and 32 wide in a picture 256 wide gives uv.x 0.25 and uv.width 0.125.
    uv = {s.x / w, s.y / h, s.width / w, s.height / h};
  }
  uv.width *= fill;
  raster_.drawPicture(filled, *picture, uv, tint, Filter::Bilinear);
}

void CanvasPainter::paintRawImage(const RawImage& image, const Area& area) {
  const Rgba8 tint = toRgba8(image.color);
  const Picture* picture = pictures_.of(image.texture);
  if (!picture) {
    raster_.fillRect(area, tint);
    return;
  }
  const Rect& r = image.uvRect;
  raster_.drawPicture(area, *picture, {r.x, r.y, r.width, r.height}, tint, Filter::Bilinear);
}

void CanvasPainter::paintText(const Text& text, const Area& area) {
  const int size = std::clamp(text.fontSize, 1, GlyphCache::kMaxPixelSize);
  const LineMetrics m = glyphs_.metrics(size);
  const std::string_view all = text.text();
  // Empty text counts as one line, and a trailing newline adds an empty one to the block's height.
  const int lines = 1 + static_cast<int>(std::count(all.begin(), all.end(), '\n'));
  const auto anchor = static_cast<int>(text.alignment);
  // An alignment value of 5 gives column 2 and row 1: right aligned, in the middle.
  const int column = anchor % 3, row = anchor / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
  const float block = static_cast<float>(lines) * m.lineHeight;
  // A centred block taller than its area spills evenly: 60 in a height of 40 starts 10 above it.
  float top = row == 0 ? area.y : row == 1 ? area.y + (area.height - block) / 2 : area.y + area.height - block;
  const Rgba8 color = toRgba8(text.color);
  std::string_view rest = all;
  for (;;) {
    const size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    // Left-aligned lines need no measuring, as their x does not depend on the width.
    const float width = column == 0 ? 0 : text_.lineWidth(line, size);
    const float x = column == 0 ? area.x : column == 1 ? area.x + (area.width - width) / 2 : area.x + area.width - width;
    // drawLine is given the baseline, so the ascent is added to the line's top.
    text_.drawLine(line, x, top + m.ascent, size, color);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
    top += m.lineHeight;
  }
}

}  // namespace gh::engine::render
