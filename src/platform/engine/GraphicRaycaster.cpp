/*
 * Answers pointer raycasts from a cached list of screen rectangles. The first Raycast of a frame
 * has layOut rebuild the list in drawing order, and later ones in that frame scan the same list
 * from its end, so a graphic moved after the layout is hit at its old place until the next frame.
 */
#include "platform/engine/GraphicRaycaster.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneWalk.h"

namespace gh::engine {
namespace {

bool contains(const Rect& r, Vector2 p) { return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height; }

bool hittable(const Graphic& g) {
  return !g.destroyed() && g.enabled() && g.raycastTarget && g.gameObject().activeInHierarchy();
}

}  // namespace

void GraphicRaycaster::layOut() const {
  placed_.clear();
  // Recorded before the canvas check, so a missing canvas is looked up once a frame, not at each
  // raycast.
  laidOutFrame_ = engine().frameCount();
  const auto canvas = gameObject().GetComponent<Canvas>();
  if (!canvas) return;
  sortingOrder_ = canvas->sortingOrder;
  // In drawing order; a nested canvas draws and answers for its own part.
  int depth = 0;
  walkActiveObjects({&gameObject()}, [&](GameObject& object) {
    if (&object != &gameObject() && object.GetComponent<Canvas>()) return false;
    for (const auto& c : object.components()) {
      if (!dynamic_cast<const Graphic*>(c.get())) continue;
      // A graphic without a screen rectangle is left out but still uses up a depth number.
      if (const std::optional<Rect> rect = screenRectOf(object)) placed_.push_back({*rect, c, depth});
      ++depth;
    }
    return true;
  });
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  if (laidOutFrame_ != engine().frameCount()) layOut();
  // Back to front over the drawing order gives the front hit first.
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
    if (!contains(it->rect, data.position)) continue;
    // The static cast holds because layOut stores a component after it has passed the dynamic cast
    // to Graphic.
    const auto graphic = std::static_pointer_cast<Graphic>(it->graphic.lock());
    if (!graphic || !hittable(*graphic)) continue;
    RaycastResult hit;
    hit.gameObject = &graphic->gameObject();
    hit.module = this;
    hit.depth = it->depth;
    hit.sortingOrder = sortingOrder_;
    hit.screenPosition = data.position;
    results.push_back(hit);
  }
}

}  // namespace gh::engine
