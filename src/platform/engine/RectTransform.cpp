#include "platform/engine/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"

namespace gh::engine {
namespace {

// How an object's local space maps to the screen (screen = origin + scale *
// local), and its own rectangle in that space.
struct Layout {
  Vector2 origin;
  Vector2 scale{1, 1};
  Rect local;
};

bool hasCanvas(const GameObject& object) { return object.GetComponent<Canvas>() != nullptr; }

// The local rectangle and pivot point (in the parent's space) of `rt`
// inside a parent rectangle.
struct Placement {
  Rect local;
  Vector2 pivotPoint;
};

Placement place(const RectTransform& rt, const Rect& parent) {
  const float minX = parent.x + rt.anchorMin.x * parent.width, minY = parent.y + rt.anchorMin.y * parent.height;
  const float spanX = (rt.anchorMax.x - rt.anchorMin.x) * parent.width;
  const float spanY = (rt.anchorMax.y - rt.anchorMin.y) * parent.height;
  const float width = spanX + rt.sizeDelta.x, height = spanY + rt.sizeDelta.y;
  // 0 - x rather than -x: a pivot of 0 gives 0, not -0.
  return {{0.0f - rt.pivot.x * width, 0.0f - rt.pivot.y * height, width, height},
          {minX + spanX * rt.pivot.x + rt.anchoredPosition.x, minY + spanY * rt.pivot.y + rt.anchoredPosition.y}};
}

std::optional<Layout> layoutOf(const GameObject& object) {
  const std::optional<Layout> parent = object.parent() ? layoutOf(*object.parent()) : std::nullopt;
  if (!parent) {
    if (!hasCanvas(object)) return std::nullopt;
    // Pivot in the middle, as the engine sets a screen-space canvas.
    const float width = static_cast<float>(object.engine().screen.width);
    const float height = static_cast<float>(object.engine().screen.height);
    return Layout{{width / 2, height / 2}, {1, 1}, {-width / 2, -height / 2, width, height}};
  }
  const auto rt = object.GetComponent<RectTransform>();
  if (!rt) return parent;
  const Placement p = place(*rt, parent->local);
  const Vector3 s = object.transform().localScale();
  return Layout{{parent->origin.x + parent->scale.x * p.pivotPoint.x, parent->origin.y + parent->scale.y * p.pivotPoint.y},
                {parent->scale.x * s.x, parent->scale.y * s.y},
                p.local};
}

}  // namespace

Rect RectTransform::rect() const {
  const std::optional<Layout> layout = layoutOf(gameObject());
  return layout ? layout->local : place(*this, Rect{}).local;
}

std::optional<Rect> RectTransform::screenRect() const { return screenRectOf(gameObject()); }

std::optional<Rect> screenRectOf(const GameObject& object) {
  const std::optional<Layout> layout = layoutOf(object);
  if (!layout) return std::nullopt;
  // A negative scale or size mirrors the element; the covered area is the same.
  const float x0 = layout->origin.x + layout->scale.x * layout->local.x;
  const float x1 = x0 + layout->scale.x * layout->local.width;
  const float y0 = layout->origin.y + layout->scale.y * layout->local.y;
  const float y1 = y0 + layout->scale.y * layout->local.height;
  return Rect{std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

}  // namespace gh::engine
