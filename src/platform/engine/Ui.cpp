/*
 * Stores a label's text before reporting it, changed or not, and sizes an image from its texture.
 */
#include "platform/engine/Ui.h"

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

}  // namespace gh::engine
