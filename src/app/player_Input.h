// The player's pointer-input script (`--input FILE`): one JSON object per
// line, {"frame": N, "type": "down"|"move"|"up", "x": X, "y": Y}, in screen
// pixels with the origin at the bottom left. N counts frames from the first
// one after the main script's Main returned (that one is 1); frames never go
// backwards. The player adds the frame Main returned in.
// Blank lines are skipped.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/engine/Input.h"

namespace gh::app {

struct ScriptedPointerEvent {
  int64_t frame = 1;
  gh::engine::PointerEvent event;
};

// The events of the script; std::runtime_error "NAME:LINE: reason" for the
// first line that is not a valid event.
std::vector<ScriptedPointerEvent> readInputScript(std::istream& in, const std::string& name);
std::vector<ScriptedPointerEvent> readInputScriptFile(const std::string& path);

}  // namespace gh::app
