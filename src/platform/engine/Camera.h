// A camera: how the scene is seen. The stand-in keeps the settings that
// scripts read and write; the software renderer draws only the canvas.
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace gh::engine {

class Camera : public Component {
 public:
  std::string typeName() const override { return "Camera"; }
  float fieldOfView = 60;
  float orthographicSize = 5;
  bool orthographic = false;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;
};

}  // namespace gh::engine
