// The greyscale image effect of a camera: while it is enabled, what the
// camera shows is drawn in grey (luminance, shifted by rampOffset). The
// renderer reads it from the camera's object.
#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace gh::engine {

class GrayscaleEffect final : public Component {
 public:
  std::string typeName() const override { return "GrayscaleEffect"; }
  // Added to the luminance before it is drawn, from -1 to 1.
  float rampOffset = 0;
};

}  // namespace gh::engine
