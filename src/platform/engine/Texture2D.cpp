/*
 * Fills a texture's pixel buffer from encoded images or raw bytes and reads single pixels back out
 * of it. A successful decode replaces size, format and pixels together and raises the revision,
 * while GetPixel interprets the same buffer through the current format. Raw bytes are stored as
 * given, so GetPixel checks the buffer's length itself before it indexes.
 */
#include "platform/engine/Texture2D.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace gh::engine {

Texture2D::Texture2D(int width, int height, int format, bool mipmaps)
    : EngineObject(ObjectKind::Texture), width_(width), height_(height), format_(format), mipmaps_(mipmaps) {}

const std::shared_ptr<Texture2D>& Texture2D::whiteTexture() {
  static const std::shared_ptr<Texture2D> white = [] {
    auto t = std::make_shared<Texture2D>(4, 4, kRGBA32, false);
    t->name = "white";
    t->LoadRawTextureData(Bytes(4 * 4 * 4, 0xFF));
    return t;
  }();
  return white;
}

bool Texture2D::LoadImage(const Bytes& encoded) {
  // stb takes the length as an int, so a larger size would not survive the cast below.
  if (encoded.empty() || encoded.size() > static_cast<size_t>(INT32_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(encoded.data(), static_cast<int>(encoded.size()), &w, &h, &channels)) return false;
  // Grey with alpha (2 channels) widens to RGBA so its alpha survives; plain grey (1) becomes RGB.
  // `channels` still reports the file's own count after decoding, so the buffer size must use
  // `wanted`: a 2 x 2 grey-alpha image gives 2 * 2 * 4 = 16 bytes.
  const int wanted = channels == 4 || channels == 2 ? 4 : 3;
  stbi_uc* decoded = stbi_load_from_memory(encoded.data(), static_cast<int>(encoded.size()), &w, &h, &channels, wanted);
  if (!decoded) return false;
  pixels_.assign(decoded, decoded + static_cast<size_t>(w) * h * wanted);
  stbi_image_free(decoded);
  width_ = w;
  height_ = h;
  format_ = wanted == 4 ? kRGBA32 : kRGB24;
  readable_ = true;
  ++revision_;
  return true;
}

void Texture2D::Apply(bool, bool makeNoLongerReadable) {
  // Only the flag drops: the bytes stay in pixels_ for drawing, and a later LoadImage makes the
  // texture readable again.
  if (makeNoLongerReadable) readable_ = false;
}

std::array<float, 4> Texture2D::GetPixel(int x, int y) const {
  const int bytesPerPixel = format_ == kRGBA32 ? 4 : format_ == kRGB24 ? 3 : format_ == kAlpha8 ? 1 : 0;
  if (bytesPerPixel == 0)
    throw std::runtime_error("GetPixel: texture format " + std::to_string(format_) + " has no pixel reader");
  if (!readable_ || width_ <= 0 || height_ <= 0 ||
      pixels_.size() < static_cast<size_t>(width_) * static_cast<size_t>(height_) * bytesPerPixel)
    throw std::runtime_error("GetPixel: the pixels of texture '" + name + "' are not readable");
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  // Rows are stored top row first (as images decode); y counts from the bottom.
  const size_t row = static_cast<size_t>(height_ - 1 - y);
  // In a 4 x 4 RGBA32 texture, (1, 0) is in stored row 3, at byte (3 * 4 + 1) * 4 = 52.
  const uint8_t* p = pixels_.data() + (row * width_ + x) * bytesPerPixel;
  auto unit = [](uint8_t v) { return v / 255.0f; };
  if (bytesPerPixel == 1) return {1, 1, 1, unit(p[0])};
  return {unit(p[0]), unit(p[1]), unit(p[2]), bytesPerPixel == 4 ? unit(p[3]) : 1.0f};
}

int64_t Texture2D::memorySize() const {
  // Computed from size and format rather than from pixels_, so it holds before pixels are loaded;
  // formats not listed count as 2 bytes a pixel.
  const int bytesPerPixel = format_ == kRGBA32 ? 4 : format_ == kRGB24 ? 3 : format_ == kAlpha8 ? 1 : 2;
  return static_cast<int64_t>(width_) * height_ * bytesPerPixel;
}

}  // namespace gh::engine
