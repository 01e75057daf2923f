// A colour as the engine keeps it: red, green, blue, alpha in [0, 1].
#pragma once

namespace gh::engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace gh::engine
