// Screenshots of the player's frames (--screenshot, --screenshot-every) as
// PNG files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gh::app {

// Writes `width` x `height` RGBA8 pixels (4 bytes each, top row first, rows
// tightly packed) to `path` as a PNG file. The one-line reason when it could
// not ("cannot write PATH: REASON"), or nullopt.
std::optional<std::string> writePng(const std::string& path, int width, int height, const uint8_t* rgba);

// The file of frame `frame` under --screenshot-every: DIR/frame-000120.png
// (six digits at least, so the names sort in frame order).
std::string everyFramePath(const std::string& dir, int64_t frame);

}  // namespace gh::app
