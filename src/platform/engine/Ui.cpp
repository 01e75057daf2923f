#include "platform/engine/Ui.h"

#include "platform/engine/GameObject.h"

namespace gh::engine {

void Text::setText(std::string text) {
  text_ = std::move(text);
  if (onChanged) onChanged(text_);
}

void RawImage::SetNativeSize() {
  if (!texture) return;
  width = static_cast<float>(texture->width());
  height = static_cast<float>(texture->height());
}

void Button::Press() {
  if (interactable && enabled() && gameObject().activeInHierarchy()) onClick->Invoke();
}

void Toggle::setIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  onValueChanged->Invoke(on);
}

}  // namespace gh::engine
