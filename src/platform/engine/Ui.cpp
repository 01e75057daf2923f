/*
 * Turns setter calls and UI events into widget state and callbacks. Button and Toggle accept the
 * same four event types but act only on a click or a submit; selecting and deselecting change
 * nothing here.
 */
#include "platform/engine/Ui.h"

#include "platform/engine/GameObject.h"

namespace gh::engine {

void Text::setText(std::string text) {
  text_ = std::move(text);
  // Runs on each call, even when the text is the same as before.
  if (onChanged) onChanged(text_);
}

void RawImage::SetNativeSize() {
  if (!texture) return;
  width = static_cast<float>(texture->width());
  height = static_cast<float>(texture->height());
}

void Button::Press() {
  // The check is made here rather than in OnEvent, so direct calls to Press obey it too.
  if (interactable && enabled() && gameObject().activeInHierarchy()) onClick->Invoke();
}

namespace {
// What a selectable widget takes: it can be selected, and a click or a
// submit works it.
bool selectableHandles(EventTriggerType type) {
  return type == EventTriggerType::PointerClick || type == EventTriggerType::Submit ||
         type == EventTriggerType::Select || type == EventTriggerType::Deselect;
}
bool works(EventTriggerType type) { return type == EventTriggerType::PointerClick || type == EventTriggerType::Submit; }
}  // namespace

bool Button::handlesEvent(EventTriggerType type) const { return selectableHandles(type); }

void Button::OnEvent(EventTriggerType type, const std::shared_ptr<PointerEventData>&) {
  if (works(type)) Press();
}

bool Toggle::handlesEvent(EventTriggerType type) const { return selectableHandles(type); }

void Toggle::OnEvent(EventTriggerType type, const std::shared_ptr<PointerEventData>&) {
  if (works(type) && interactable) setIsOn(!isOn_);
}

void Toggle::setIsOn(bool on) {
  // Setting the current value notifies nobody, so listeners that set two toggles to match each
  // other do not loop.
  if (on == isOn_) return;
  // Stored before Invoke, so a listener that reads isOn() sees the new value.
  isOn_ = on;
  onValueChanged->Invoke(on);
}

}  // namespace gh::engine
