// Drives a dissolve: every frame, a changed `alphaCutoff` goes into the
// "_Cutoff" parameter of the material of the UI image on the same object.
// The last applied value starts at -1, so the first frame applies any other.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Material.h"

namespace gh {

class BurnToFadeOut : public engine::Component {
 public:
  static constexpr const char* kCutoff = "_Cutoff";

  std::string typeName() const override { return "BurnToFadeOut"; }

  // Takes the image's material; throws std::runtime_error (logged by the
  // engine) when the object has no Image, and then does nothing later.
  void Awake() override;
  void Update() override;

  std::shared_ptr<engine::Material> material;
  float alphaCutoff = 0;
  float _alphaCutoff = -1;
};

}  // namespace gh
