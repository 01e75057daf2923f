// A console on a scene with a manual clock, driven through the GUI.
#pragma once

#include <memory>

#include "console/DebuggerX.h"
#include "support/GuiDriver.h"

namespace gh::test {

struct ConsoleScene {
  GuiDriver driver;
  double now = 0;
  std::shared_ptr<DebuggerX> console;

  explicit ConsoleScene(ConsoleFacts facts = {}) {
    console = driver.engine.createObject("Debugger").AddComponent<DebuggerX>(std::move(facts));
    console->clock = [this] { return now; };
    driver.frame();
  }
  // Opens the console from its frame-rate button.
  void expand() {
    driver.tap(driver.all(engine::gui::DrawKind::Button).at(0)->rect);
    driver.frame();
  }
};

}  // namespace gh::test
