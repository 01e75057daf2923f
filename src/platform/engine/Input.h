// Input and pointer events: what the player feeds in (an input script, a
// test, the window) and the pointer state the events leave behind, in screen
// pixels with the origin at the bottom left.
//
// Events are queued for the frame they belong to; at the start of each frame
// the engine moves that frame's events in (`beginFrame`), applies them to the
// pointer state, and the GUI pass and the event system see them in order.
#pragma once

#include <algorithm>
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

// One finger on the screen, as scripts read it. Phase in the engine's
// numbering.
struct Touch {
  enum Phase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };
  Vector2 position;
  Vector2 deltaPosition;  // in this frame
  int fingerId = 0;
  int phase = Began;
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

  // The pointer as scripts poll it: mouse button 0, and touch 0 while it
  // is pressed and in the frame it is released. A press and release within
  // one frame count as held for that frame.
  bool buttonHeld() const { return pressed_ || happened(PointerEvent::Type::Down); }
  bool buttonDown() const { return happened(PointerEvent::Type::Down); }
  bool buttonUp() const { return happened(PointerEvent::Type::Up); }
  int touchCount() const { return pressed_ || buttonUp() ? 1 : 0; }
  // Touch 0; call only while touchCount() is 1.
  Touch touch() const {
    const int phase = buttonUp()                              ? Touch::Ended
                      : buttonDown()                          ? Touch::Began
                      : happened(PointerEvent::Type::Move)    ? Touch::Moved
                                                              : Touch::Stationary;
    // A touch that began this frame has not moved yet.
    const Vector2 delta = buttonDown() ? Vector2{} : Vector2{position_.x - frameStart_.x, position_.y - frameStart_.y};
    return {position_, delta, 0, phase};
  }

  // Queues `event` for frame `frame` (Engine::frameCount() of the frame that
  // receives it; the first frame is 1). Events of one frame keep the order
  // queued; an event goes after every event of its frame and earlier ones, so
  // sources can mix (a window's events while an input script waits for a
  // later frame).
  void queue(int64_t frame, const PointerEvent& event) {
    const auto at = std::upper_bound(queued_.begin(), queued_.end(), frame,
                                     [](int64_t f, const Queued& queued) { return f < queued.frame; });
    queued_.insert(at, {frame, event});
  }
  // Moves the events of `frame` and earlier into this frame's list and
  // applies them. Called by the engine at the start of every frame.
  void beginFrame(int64_t frame) {
    frameEvents_.clear();
    frameStart_ = position_;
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
  bool happened(PointerEvent::Type type) const {
    for (const PointerEvent& e : frameEvents_)
      if (e.type == type) return true;
    return false;
  }

  Vector2 position_;
  Vector2 frameStart_;
  bool pressed_ = false;
  std::deque<Queued> queued_;
  std::vector<PointerEvent> frameEvents_;
};

}  // namespace gh::engine
