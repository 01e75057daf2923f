#include "components/CommonInterface.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/engine/EventSystem.h"
#include "platform/engine/GrayscaleEffect.h"

namespace gh {

void CommonInterface::PointerClickHandler(engine::GameObject* clickObj) {
  if (!clickObj) return;
  auto data = std::make_shared<engine::PointerEventData>();
  if (const auto system = engine::EventSystem::find(clickObj->engine()))
    data->selectedObject = system->currentSelectedGameObject();
  engine::executeEvent(*clickObj, engine::EventTriggerType::PointerClick, data);
}

android::JavaObject CommonInterface::GetAndroidJavaActivity(const android::JavaClass& javaClass,
                                                            const std::string& activity) {
  return javaClass.getStatic<android::JavaObject>(activity);
}

void CommonInterface::cameraGray(const engine::Camera& camera, bool state) {
  const auto effect = camera.gameObject().GetComponent<engine::GrayscaleEffect>();
  if (!effect)
    throw std::invalid_argument("CommonInterface.cameraGray: the camera '" + camera.gameObject().path() +
                                "' has no GrayscaleEffect");
  effect->setEnabled(state);
}

void CommonInterface::setTable(ScriptTable& table, const ByteArray& bytes, int32_t len) {
  if (len <= 0) return;
  const size_t size = bytes ? bytes->size() : 0;
  const size_t within = std::min(static_cast<size_t>(len), size);
  if (within > 0) table.rawSetBytes(1, bytes->data(), within);
  if (static_cast<size_t>(len) > size)
    throw std::out_of_range("CommonInterface.setTable: len " + std::to_string(len) + " is past the end of the " +
                            (bytes ? std::to_string(size) + "-byte array" : std::string("missing array")) +
                            " (entries 1 to " + std::to_string(within) + " written)");
}

void CommonInterface::setUV(engine::Mesh& mesh, const std::function<engine::Vector2(int32_t index)>& entry) {
  for (int32_t i = 1; i <= 4; ++i) {
    temp = entry(i);
    list[static_cast<size_t>(i - 1)] = temp;
  }
  mesh.setUv({list.begin(), list.end()});
}

}  // namespace gh
