// Drives the engine's GUI from a test: frames on a manual clock, taps and
// drags in GUI coordinates (origin top left), and look-ups in the draw list.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Gui.h"

namespace gh::test {

// A component whose OnGUI runs the test's drawing code.
struct GuiCallback : engine::Component {
  std::function<void(engine::gui::Gui&)> draw;
  void OnGUI() override {
    if (draw) draw(engine().gui);
  }
};

class GuiDriver {
 public:
  explicit GuiDriver(int width = 1280, int height = 720) {
    engine.screen.width = width;
    engine.screen.height = height;
  }

  void frame(double dt = 0.02) { engine.step(dt); }

  // Pointer events for the next frame, at GUI coordinates.
  void press(float x, float y, engine::PointerEvent::Type type) {
    engine.input.queue(engine.frameCount() + 1, {type, {x, engine.gui.screenHeight() - y}});
  }
  // Down and up at the centre of `rect` in the next frame, which then runs.
  void tap(const engine::gui::Rect& rect) {
    const float x = rect.x + rect.width / 2, y = rect.y + rect.height / 2;
    press(x, y, engine::PointerEvent::Type::Down);
    press(x, y, engine::PointerEvent::Type::Up);
    frame();
  }
  // Taps the control of `kind` whose text is `text` in the last frame.
  void tap(engine::gui::DrawKind kind, std::string_view text) {
    const engine::gui::DrawItem* item = find(kind, text);
    ASSERT_NE(item, nullptr) << "no " << engine::gui::drawKindName(kind) << " \"" << text << "\" drawn";
    tap(item->rect);
  }

  const std::vector<engine::gui::DrawItem>& items() const { return engine.gui.drawList(); }
  const engine::gui::DrawItem* find(engine::gui::DrawKind kind, std::string_view text) const {
    for (const auto& item : items())
      if (item.kind == kind && item.text == text) return &item;
    return nullptr;
  }
  std::vector<const engine::gui::DrawItem*> all(engine::gui::DrawKind kind) const {
    std::vector<const engine::gui::DrawItem*> out;
    for (const auto& item : items())
      if (item.kind == kind) out.push_back(&item);
    return out;
  }

  engine::Engine engine;
};

}  // namespace gh::test
