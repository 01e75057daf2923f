// A sprite drawn in the scene (not on the canvas).
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ui.h"

namespace gh::engine {

class SpriteRenderer : public Component {
 public:
  std::string typeName() const override { return "SpriteRenderer"; }
  Color color;
  int sortingOrder = 0;
  bool flipX = false;
  bool flipY = false;
};

}  // namespace gh::engine
