#include "components/Rotate.h"

#include "platform/engine/Engine.h"

namespace gh {

void Rotate::Start() { angle = gameObject().transform().eulerAngles(); }

void Rotate::Update() {
  angle.y += kDegreesPerSecond * static_cast<float>(engine().deltaTime());
  gameObject().transform().setEulerAngles(angle);
}

}  // namespace gh
