#include "components/BurnToFadeOut.h"

#include <stdexcept>

#include "platform/engine/GameObject.h"
#include "platform/engine/Ui.h"

namespace gh {

void BurnToFadeOut::Awake() {
  const auto image = gameObject().GetComponent<engine::Image>();
  if (!image) throw std::runtime_error("BurnToFadeOut: no Image on '" + gameObject().path() + "'");
  material = image->material;
}

void BurnToFadeOut::Update() {
  if (!material || alphaCutoff == _alphaCutoff) return;
  _alphaCutoff = alphaCutoff;
  material->SetFloat(kCutoff, alphaCutoff);
}

}  // namespace gh
