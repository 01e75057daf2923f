/*
 * Converts textures to RGBA8 and caches the results by texture address. A lookup through of()
 * reuses the stored picture while both the texture and its revision still match, and otherwise
 * converts again in place. The cache holds only weak references, so it does not keep a texture
 * alive, and prune() drops the entries whose texture has gone.
 */
#include "platform/engine/render/TexturePictures.h"

namespace gh::engine::render {

Picture toPicture(const Texture2D& t) {
  const int format = t.format();
  const size_t bytesPerPixel = format == Texture2D::kRGBA32  ? 4
                               : format == Texture2D::kRGB24 ? 3
                               : format == Texture2D::kRGB565 ? 2
                               : format == Texture2D::kAlpha8 ? 1
                                                              : 0;
  if (bytesPerPixel == 0 || t.width() <= 0 || t.height() <= 0) return {};
  const size_t count = static_cast<size_t>(t.width()) * static_cast<size_t>(t.height());
  // Dividing the byte count, rather than multiplying the pixel count, cannot overflow.
  if (t.pixels().size() / bytesPerPixel < count) return {};
  Picture p;
  p.width = t.width();
  p.height = t.height();
  p.rgba.resize(count * 4);
  const uint8_t* s = t.pixels().data();
  uint8_t* d = p.rgba.data();
  for (size_t i = 0; i < count; ++i, d += 4, s += bytesPerPixel) {
    switch (format) {
      case Texture2D::kRGBA32: d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3]; break;
      case Texture2D::kRGB24: d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255; break;
      case Texture2D::kAlpha8: d[0] = d[1] = d[2] = 255, d[3] = s[0]; break;
      default: {
        // 5-6-5 bits, little-endian, red in the high bits.
        const unsigned v = s[0] | (s[1] << 8);
        const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        // The top bits are repeated in the low ones so that the full range is reached: r = 31
        // gives 248 | 7 = 255, and r = 16 gives 128 | 4 = 132.
        d[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        d[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        d[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        d[3] = 255;
      }
    }
  }
  return p;
}

const Picture* TexturePictures::of(const std::shared_ptr<Texture2D>& texture) {
  if (!texture) return nullptr;
  Entry& e = entries_[texture.get()];
  // A new entry's texture is empty, and a freed texture's address may come back.
  if (e.texture.lock() != texture || e.revision != texture->revision()) {
    e.texture = texture;
    e.revision = texture->revision();
    e.picture = toPicture(*texture);
  }
  // A failed conversion stays cached as an empty picture, so it is not tried again until the
  // revision changes.
  return e.picture.rgba.empty() ? nullptr : &e.picture;
}

void TexturePictures::prune() {
  std::erase_if(entries_, [](const auto& kv) { return kv.second.texture.expired(); });
}

}  // namespace gh::engine::render
