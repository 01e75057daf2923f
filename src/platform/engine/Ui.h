// UI widgets: plain data the player prints and can dump as JSON.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Callback.h"
#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/EventData.h"
#include "platform/engine/Material.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/Vectors.h"

namespace gh::engine {

// A rectangle: position of its lower-left corner and its size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A part of a texture drawn as a picture: the texture's pixel rectangle and
// the pivot as a fraction of it.
struct Sprite {
  std::shared_ptr<Texture2D> texture;
  Rect rect;
  Vector2 pivot{0.5f, 0.5f};
  std::string name;
};

// A UI event: listeners called in the order they were added. A listener
// added or removed while the event runs takes effect from the next Invoke.
template <class... A>
class UnityEvent {
 public:
  using Listener = Callback<void(A...)>;
  void AddListener(Listener listener) {
    if (listener) listeners_.push_back(std::move(listener));
  }
  // Removes the first listener equal to `listener` (the same function, or
  // the same script function and self table); others stay.
  void RemoveListener(const Listener& listener) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
      if (*it == listener) {
        listeners_.erase(it);
        return;
      }
  }
  void RemoveAllListeners() { listeners_.clear(); }
  void Invoke(A... args) const {
    const std::vector<Listener> now = listeners_;
    for (const Listener& l : now) l(args...);
  }
  size_t listenerCount() const { return listeners_.size(); }

 private:
  std::vector<Listener> listeners_;
};

// Text anchors, in the engine's numbering (upper-left 0 ... lower-right 8).
enum class TextAnchor { UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
                        LowerCenter, LowerRight };

// What a canvas draws and a pointer can hit; with raycastTarget off the
// pointer passes through it.
class Graphic : public Component {
 public:
  std::string typeName() const override { return "Graphic"; }
  bool raycastTarget = true;
};

class Text : public Graphic {
 public:
  std::string typeName() const override { return "Text"; }
  const std::string& text() const { return text_; }
  void setText(std::string text);
  TextAnchor alignment = TextAnchor::UpperLeft;
  Color color{0.196f, 0.196f, 0.196f, 1};
  int fontSize = 14;
  // Called with the new text on every change: the player prints each status
  // line as it is set, even several in one frame.
  std::function<void(const std::string&)> onChanged;

 private:
  std::string text_;
};

class Image : public Graphic {
 public:
  std::string typeName() const override { return "Image"; }
  float fillAmount() const { return fillAmount_; }
  // Stores the value clamped into [0, 1], as the widget does.
  void setFillAmount(float value) { fillAmount_ = std::clamp(value, 0.0f, 1.0f); }
  Color color;
  std::shared_ptr<Sprite> sprite;
  // Images without their own material share the engine's default UI material.
  std::shared_ptr<Material> material = Material::uiDefault();

 private:
  float fillAmount_ = 1.0f;
};

class RawImage : public Graphic {
 public:
  std::string typeName() const override { return "RawImage"; }
  Color color;
  std::shared_ptr<Texture2D> texture;
  Rect uvRect{0, 0, 1, 1};
  float width = 100, height = 100;
  // Sizes the widget to its texture's pixel size.
  void SetNativeSize();
};

// A button: its onClick runs when it is clicked (or invoked) while it is
// interactable, enabled and active.
class Button : public Component, public EventHandler {
 public:
  std::string typeName() const override { return "Button"; }
  // Selectable; a pointer click or a submit presses it.
  bool handlesEvent(EventTriggerType type) const override;
  void OnEvent(EventTriggerType type, const std::shared_ptr<PointerEventData>& data) override;
  bool interactable = true;
  std::shared_ptr<UnityEvent<>> onClick = std::make_shared<UnityEvent<>>();
  // What a pointer click on the button does.
  void Press();
};

// An on/off switch: onValueChanged runs with the new value on every change.
class Toggle : public Component, public EventHandler {
 public:
  std::string typeName() const override { return "Toggle"; }
  // Selectable; a pointer click or a submit flips it while it is interactable.
  bool handlesEvent(EventTriggerType type) const override;
  void OnEvent(EventTriggerType type, const std::shared_ptr<PointerEventData>& data) override;
  bool interactable = true;
  std::shared_ptr<UnityEvent<bool>> onValueChanged = std::make_shared<UnityEvent<bool>>();
  bool isOn() const { return isOn_; }
  void setIsOn(bool on);

 private:
  bool isOn_ = true;
};

// The root of a UI: its graphics are laid out over the screen.
class Canvas : public Component {
 public:
  std::string typeName() const override { return "Canvas"; }
  // The engine's RenderMode numbers: 0 overlay, 1 camera, 2 world.
  int renderMode = 0;
  int sortingOrder = 0;
};

}  // namespace gh::engine
