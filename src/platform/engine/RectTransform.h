// The layout of a UI element under its parent: anchors as fractions of the
// parent's rectangle, a pivot as a fraction of its own, and its position
// and size relative to the anchors.
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace gh::engine {

class RectTransform : public Component {
 public:
  std::string typeName() const override { return "RectTransform"; }
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
};

}  // namespace gh::engine
