// Input and pointer events: what the player feeds in (an input script, a
// test, the window) and the pointer state the events leave behind, in screen
// pixels with the origin at the bottom left.
#pragma once

#include "platform/engine/Vectors.h"

namespace gh::engine {

struct PointerEvent {
  enum class Type { Down, Move, Up };
  Type type = Type::Move;
  Vector2 position;
};

class Input {
 public:
  void apply(const PointerEvent& event) {
    position_ = event.position;
    if (event.type == PointerEvent::Type::Down) pressed_ = true;
    if (event.type == PointerEvent::Type::Up) pressed_ = false;
  }
  Vector2 pointerPosition() const { return position_; }
  bool pointerPressed() const { return pressed_; }

 private:
  Vector2 position_;
  bool pressed_ = false;
};

}  // namespace gh::engine
