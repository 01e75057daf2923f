// The record a UI event handler receives: where the pointer is and was
// pressed, which button, and what the press hit.
#pragma once

#include "platform/engine/GameObject.h"

namespace gh::engine {

struct PointerEventData {
  Vector2 position;
  Vector2 pressPosition;
  Vector2 delta;
  int button = 0;  // 0 left, 1 right, 2 middle
  int pointerId = -1;
  int clickCount = 0;
};

}  // namespace gh::engine
