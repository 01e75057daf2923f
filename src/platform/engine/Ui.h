// UI widgets: plain data the player prints and can dump as JSON.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Texture2D.h"

namespace gh::engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

// Text anchors, in the engine's numbering (upper-left 0 ... lower-right 8).
enum class TextAnchor { UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
                        LowerCenter, LowerRight };

class Text : public Component {
 public:
  std::string typeName() const override { return "Text"; }
  const std::string& text() const { return text_; }
  void setText(std::string text);
  TextAnchor alignment = TextAnchor::UpperLeft;
  // Called with the new text on every change: the player prints each status
  // line as it is set, even several in one frame.
  std::function<void(const std::string&)> onChanged;

 private:
  std::string text_;
};

class Image : public Component {
 public:
  std::string typeName() const override { return "Image"; }
  float fillAmount() const { return fillAmount_; }
  // Stores the value clamped into [0, 1], as the widget does.
  void setFillAmount(float value) { fillAmount_ = std::clamp(value, 0.0f, 1.0f); }

 private:
  float fillAmount_ = 1.0f;
};

class RawImage : public Component {
 public:
  std::string typeName() const override { return "RawImage"; }
  Color color;
  std::shared_ptr<Texture2D> texture;
  float width = 100, height = 100;
  // Sizes the widget to its texture's pixel size.
  void SetNativeSize();
};

}  // namespace gh::engine
