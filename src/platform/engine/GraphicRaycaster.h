// The raycaster of one canvas: which of its graphics lie under a pointer.
//
// The graphics of a canvas are the Graphic components (Text, Image,
// RawImage and the like) in the canvas object's subtree, not counting the
// subtrees of nested canvases, which have raycasters of their own; their
// depth is the drawing order (a later object in the tree is drawn over an
// earlier one). A graphic is hit when it is enabled, on an active object,
// a raycast target, and its screen rectangle holds the pointer.
//
// The screen rectangles are laid out once a frame, at the first raycast of
// the frame, as the engine lays a canvas out once before it draws;
// whether a hit graphic is still live, enabled and a raycast target is
// checked at each raycast.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/EventData.h"
#include "platform/engine/Ui.h"

namespace gh::engine {

class GraphicRaycaster : public Component {
 public:
  std::string typeName() const override { return "GraphicRaycaster"; }
  // Appends the hits for data.position, front first. A raycaster without a
  // Canvas on its object finds nothing.
  void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) const;

 private:
  struct Placed {
    Rect rect;
    std::weak_ptr<Component> graphic;
    int depth;
  };
  void layOut() const;

  mutable std::vector<Placed> placed_;
  mutable int64_t laidOutFrame_ = -1;
  mutable int sortingOrder_ = 0;
};

}  // namespace gh::engine
