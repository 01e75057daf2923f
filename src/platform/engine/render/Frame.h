// One rendered frame: RGBA8 pixels, 4 bytes a pixel, rows tightly packed,
// row 0 the top of the screen (origin top left, y down).
#pragma once

#include <cstdint>
#include <vector>

namespace gh::engine::render {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  void resize(int w, int h) {
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  }
  uint8_t* pixel(int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
  const uint8_t* pixel(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

}  // namespace gh::engine::render
