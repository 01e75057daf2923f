// Input and pointer events: what the player feeds in (an input script, a
// test, the window) and the pointer state the events leave behind, in screen
// pixels with the origin at the bottom left.
//
// Events are queued for the frame they belong to; at the start of each frame
// the engine moves that frame's events in (`beginFrame`), applies them to the
// pointer state, and the GUI pass and the event system see them in order.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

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

  // Queues `event` for frame `frame` (Engine::frameCount() of the frame that
  // receives it; the first frame is 1). Events keep the order queued.
  void queue(int64_t frame, const PointerEvent& event) { queued_.push_back({frame, event}); }
  // Moves the events of `frame` and earlier into this frame's list and
  // applies them. Called by the engine at the start of every frame.
  void beginFrame(int64_t frame) {
    frameEvents_.clear();
    while (!queued_.empty() && queued_.front().frame <= frame) {
      apply(queued_.front().event);
      frameEvents_.push_back(queued_.front().event);
      queued_.pop_front();
    }
  }
  // This frame's events, in order.
  const std::vector<PointerEvent>& frameEvents() const { return frameEvents_; }
  bool eventsPending() const { return !queued_.empty(); }

 private:
  struct Queued {
    int64_t frame;
    PointerEvent event;
  };
  Vector2 position_;
  bool pressed_ = false;
  std::deque<Queued> queued_;
  std::vector<PointerEvent> frameEvents_;
};

}  // namespace gh::engine
