#include "platform/engine/Texture2D.h"

#include <stb/stb_image.h>

namespace gh::engine {

Texture2D::Texture2D(int width, int height, int format, bool mipmaps)
    : EngineObject(ObjectKind::Texture), width_(width), height_(height), format_(format), mipmaps_(mipmaps) {}

bool Texture2D::LoadImage(const Bytes& encoded) {
  if (encoded.empty() || encoded.size() > static_cast<size_t>(INT32_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(encoded.data(), static_cast<int>(encoded.size()), &w, &h, &channels)) return false;
  const int wanted = channels == 4 || channels == 2 ? 4 : 3;
  stbi_uc* decoded = stbi_load_from_memory(encoded.data(), static_cast<int>(encoded.size()), &w, &h, &channels, wanted);
  if (!decoded) return false;
  pixels_.assign(decoded, decoded + static_cast<size_t>(w) * h * wanted);
  stbi_image_free(decoded);
  width_ = w;
  height_ = h;
  format_ = wanted == 4 ? kRGBA32 : kRGB24;
  readable_ = true;
  return true;
}

void Texture2D::Apply(bool, bool makeNoLongerReadable) {
  if (!makeNoLongerReadable) return;
  readable_ = false;
  Bytes().swap(pixels_);
}

int64_t Texture2D::memorySize() const {
  const int bytesPerPixel = format_ == kRGBA32 ? 4 : format_ == kRGB24 ? 3 : format_ == kAlpha8 ? 1 : 2;
  return static_cast<int64_t>(width_) * height_ * bytesPerPixel;
}

}  // namespace gh::engine
