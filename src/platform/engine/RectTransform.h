// The layout of a UI element under its parent: anchors as fractions of the
// parent's rectangle, a pivot as a fraction of its own, and its position
// and size relative to the anchors.
//
// Screen rectangles are in screen pixels with the origin at the bottom
// left, as pointer positions are. The topmost object carrying a Canvas
// covers the whole screen (Engine::screen, the player's --screen size);
// every RectTransform below it lays its element out inside the rectangle of
// the nearest object above that has one, and an object without a
// RectTransform covers its parent's rectangle. The local scale (x and y) of
// an element's transform scales it and everything below it about its pivot.
// Positions and rotations of the transforms play no part.
#pragma once

#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ui.h"

namespace gh::engine {

class RectTransform : public Component {
 public:
  std::string typeName() const override { return "RectTransform"; }
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};

  // The element's rectangle relative to its pivot, unscaled (the engine's
  // `rect`): x, y = -pivot * size; the screen's size for the topmost
  // canvas. Without a canvas above, the anchors span nothing and the size
  // is sizeDelta.
  Rect rect() const;
  // The rectangle the element covers on the screen; nullopt when no
  // canvas is above it.
  std::optional<Rect> screenRect() const;
};

// The screen rectangle of any object under a canvas (see above): what the
// renderer draws a widget into and what a pointer must hit. nullopt when
// the object is not under a canvas.
std::optional<Rect> screenRectOf(const GameObject& object);

}  // namespace gh::engine
