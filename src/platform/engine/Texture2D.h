// Textures: pixel data the engine draws, top row first. PNG and JPEG decode
// through stb_image; "uploading" without keeping a readable copy makes the
// pixels unreadable to scripts, as the GPU upload would, while the renderer
// still draws them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteArray.h"
#include "platform/engine/ObjectRegistry.h"

namespace gh::engine {

class Texture2D final : public EngineObject {
 public:
  // Engine texture format numbers the host uses.
  static constexpr int kAlpha8 = 1;
  static constexpr int kRGB24 = 3;
  static constexpr int kRGBA32 = 4;
  static constexpr int kRGB565 = 7;

  Texture2D(int width, int height, int format, bool mipmaps);

  // The engine's plain white texture (4 x 4 RGBA32), shared.
  static const std::shared_ptr<Texture2D>& whiteTexture();

  std::string objectName() const override { return name; }
  std::string typeName() const override { return "Texture2D"; }

  int width() const { return width_; }
  int height() const { return height_; }
  int format() const { return format_; }
  bool mipmaps() const { return mipmaps_; }
  bool readable() const { return readable_; }
  const Bytes& pixels() const { return pixels_; }
  // Changes whenever the pixels or the size change, so a drawn copy knows
  // when it is stale.
  uint64_t revision() const { return revision_; }
  std::string name;

  // Decodes PNG or JPEG bytes: the texture takes the image's size and
  // becomes RGBA32 (RGB24 for images without alpha). False, with the
  // texture unchanged, when the bytes are no image stb can read.
  bool LoadImage(const Bytes& encoded);
  // Raw pixels in the texture's own format, as scripts hand them over.
  void LoadRawTextureData(const Bytes& raw) {
    pixels_ = raw;
    ++revision_;
  }
  // Makes the pixels unreadable (GetPixel) when makeNoLongerReadable is set.
  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

  // The pixel at (x, y) from the lower left, coordinates clamped to the
  // texture, as red, green, blue, alpha in [0, 1]. Throws
  // std::runtime_error for a texture whose pixels are gone (Apply with
  // makeNoLongerReadable) or whose format has no pixel reader here.
  std::array<float, 4> GetPixel(int x, int y) const;

  // Bytes the texture occupies, for memory sampling.
  int64_t memorySize() const override;

 private:
  int width_;
  int height_;
  int format_;
  bool mipmaps_;
  bool readable_ = true;
  uint64_t revision_ = 0;
  Bytes pixels_;
};

}  // namespace gh::engine
