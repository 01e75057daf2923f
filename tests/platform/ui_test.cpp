/*
 * Checks fill clamping, image decoding into textures and sizing an image to its texture. encodePng
 * builds real PNG data in memory, LoadImage decodes it and takes over its size and format, and
 * RawImage then copies that size.
 */
#include "platform/engine/Ui.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

using namespace gh::engine;

gh::Bytes encodePng(int w, int h, int channels) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w * h * channels), 0x7f);
  gh::Bytes out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        // The writer may deliver its output in several pieces, so each one is appended.
        auto* o = static_cast<gh::Bytes*>(ctx);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, w, h, channels, pixels.data(), w * channels);
  return out;
}

TEST(Ui, ImageClampsFillFraction) {
  Image bar;
  for (auto [in, stored] : {std::pair{-0.5f, 0.0f}, {0.42f, 0.42f}, {1.7f, 1.0f}}) {
    bar.setFillAmount(in);
    EXPECT_FLOAT_EQ(bar.fillAmount(), stored) << in;
  }
}

TEST(Ui, TextureTakesTheDecodedSizeAndRawImageSizesToIt) {
  auto texture = std::make_shared<Texture2D>(2, 2, Texture2D::kRGB565, false);
  // The 2 x 2 RGB565 given at construction is only a start: decoding replaces it with 5 x 3
  // RGBA32.
  ASSERT_TRUE(texture->LoadImage(encodePng(5, 3, 4)));
  EXPECT_EQ(texture->width(), 5);
  EXPECT_EQ(texture->height(), 3);
  EXPECT_EQ(texture->format(), Texture2D::kRGBA32);
  texture->Apply(false, true);
  EXPECT_FALSE(texture->readable());
  EXPECT_EQ(texture->width(), 5);

  RawImage image;
  image.texture = texture;
  image.SetNativeSize();
  EXPECT_EQ(image.width, 5);
  EXPECT_EQ(image.height, 3);
}

TEST(Ui, TextureRejectsBytesThatAreNoImage) {
  Texture2D texture(2, 2, Texture2D::kRGB565, false);
  gh::Bytes png = encodePng(4, 4, 3);
  // Half the data still begins with a valid PNG signature, so the failure has to be found further
  // in. A failed load must leave size and format as they were.
  png.resize(png.size() / 2);  // truncated
  EXPECT_FALSE(texture.LoadImage(png));
  EXPECT_FALSE(texture.LoadImage(gh::Bytes{'n', 'o', 'p', 'e'}));
  EXPECT_EQ(texture.width(), 2);
  EXPECT_EQ(texture.format(), Texture2D::kRGB565);
}

}  // namespace
