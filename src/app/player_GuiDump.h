// `--dump-gui FILE`: the last frame's GUI draw list as JSON, an array of
// {"kind", "text", "rect": [x, y, w, h], "color": [r, g, b, a], "on",
// "window"}, rectangles in GUI coordinates (origin top left, y down).
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Gui.h"

namespace gh::app {

std::string guiDrawListJson(const std::vector<gh::engine::gui::DrawItem>& items);
// False when the file cannot be written.
bool writeGuiDump(const std::vector<gh::engine::gui::DrawItem>& items, const std::string& path);

}  // namespace gh::app
