// Spins its object about the vertical axis at 100 degrees a second, from
// the Euler angles it had at start. The angle grows without wrapping.
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Vectors.h"

namespace gh {

class Rotate : public engine::Component {
 public:
  static constexpr float kDegreesPerSecond = 100;

  std::string typeName() const override { return "Rotate"; }
  void Start() override;
  void Update() override;

  engine::Vector3 angle;
};

}  // namespace gh
