/*
 * Feeds hand-made texture data to the converter and compares the RGBA bytes that come out, then
 * sends an image through the PNG encoder and back through stb_image. Textures store their bottom
 * row first while the result starts with the top row. Three outcomes are kept apart: an image, an
 * empty result for a format that is not converted, and an exception for bad dimensions or too
 * little data.
 */
#include "decode/TexturePixels.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <stdexcept>

using gh::Bytes;

namespace {

// A 1x2 texture per format: the bottom pixel is stored first.
TEST(TexturePixelsTest, EachFormatBecomesRgbaWithRowsTopDown) {
  // The 16-bit formats are read low byte first, and a 4-bit channel widens as if multiplied by 17:
  // 3F 8C is 0x8C3F, which as ARGB4444 gives alpha 8 to 136, red 12 to 204, green 3 to 51 and blue
  // 15 to 255.
  const struct {
    const char* label;
    int32_t format;
    Bytes bottom, top;
    Bytes bottomRgba, topRgba;
  } cases[] = {
      {"Alpha8", 1, {0x40}, {0x80}, {255, 255, 255, 0x40}, {255, 255, 255, 0x80}},
      {"ARGB4444", 2, {0x3F, 0x8C}, {0x00, 0x00}, {204, 51, 255, 136}, {0, 0, 0, 0}},
      {"RGB24", 3, {1, 2, 3}, {4, 5, 6}, {1, 2, 3, 255}, {4, 5, 6, 255}},
      {"RGBA32", 4, {1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}},
      {"ARGB32", 5, {9, 1, 2, 3}, {0, 4, 5, 6}, {1, 2, 3, 9}, {4, 5, 6, 0}},
      {"RGB565", 7, {0x00, 0xF8}, {0x1F, 0x00}, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {"RGB565 green", 7, {0xE0, 0x07}, {0x00, 0x00}, {0, 255, 0, 255}, {0, 0, 0, 255}},
      {"RGBA4444", 13, {0x3F, 0x8C}, {0xF0, 0x00}, {136, 204, 51, 255}, {0, 0, 255, 0}},
      {"BGRA32", 14, {3, 2, 1, 9}, {6, 5, 4, 0}, {1, 2, 3, 9}, {4, 5, 6, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes data = c.bottom;
    data.insert(data.end(), c.top.begin(), c.top.end());
    const auto image = gh::textureToRgba(c.format, 1, 2, data);
    ASSERT_TRUE(image);
    Bytes expected = c.topRgba;
    expected.insert(expected.end(), c.bottomRgba.begin(), c.bottomRgba.end());
    EXPECT_EQ(image->pixels, expected);
  }
}

// A 4x4 ASTC void-extent block: one colour, four 16-bit channels.
Bytes constantBlock(uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  Bytes block{0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (uint16_t v : {r, g, b, a}) {
    block.push_back(static_cast<uint8_t>(v));
    block.push_back(static_cast<uint8_t>(v >> 8));
  }
  return block;
}

TEST(TexturePixelsTest, AstcBlocksDecodeInPlaceWithPartialBlocksAtTheEdges) {
  EXPECT_EQ(gh::astcBlockEdge(48), 4);
  EXPECT_EQ(gh::astcBlockEdge(53), 12);
  EXPECT_EQ(gh::astcBlockEdge(56), 6);
  EXPECT_EQ(gh::astcBlockEdge(59), 12);
  // An edge of 0 marks a format outside the ASTC range, here on either side of 48 to 59.
  EXPECT_EQ(gh::astcBlockEdge(47), 0);
  EXPECT_EQ(gh::astcBlockEdge(60), 0);

  // 5x5 pixels of 4x4 blocks: two blocks each way, the outer ones cut.
  Bytes data;
  // In stored order, red and green make the bottom block row, blue and transparent the cut one
  // above it.
  for (const Bytes& b : {constantBlock(0xFFFF, 0, 0, 0xFFFF), constantBlock(0, 0xFFFF, 0, 0xFFFF),
                         constantBlock(0, 0, 0xFFFF, 0xFFFF), constantBlock(0, 0, 0, 0)})
    data.insert(data.end(), b.begin(), b.end());
  const auto image = gh::textureToRgba(54, 5, 5, data);
  ASSERT_TRUE(image);
  auto pixel = [&](int x, int y) { return Bytes(&image->pixels[(y * 5 + x) * 4], &image->pixels[(y * 5 + x) * 4 + 4]); };
  // Stored row 4 (the cut second block row) is the top row of the picture.
  EXPECT_EQ(pixel(0, 0), (Bytes{0, 0, 255, 255}));
  EXPECT_EQ(pixel(4, 0), (Bytes{0, 0, 0, 0}));
  // Row 1 from the top is stored row 3, still inside the first block row, hence red.
  EXPECT_EQ(pixel(0, 1), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(pixel(4, 4), (Bytes{0, 255, 0, 255}));

  // Two by two blocks of 16 bytes need 64, so 48 is one block short.
  data.resize(48);
  EXPECT_THROW(gh::textureToRgba(54, 5, 5, data), std::runtime_error);
}

TEST(TexturePixelsTest, RefusalsAndUnconvertedFormats) {
  EXPECT_FALSE(gh::textureToRgba(10, 4, 4, Bytes(8)));  // DXT1: not converted
  EXPECT_FALSE(gh::textureToRgba(0, 4, 4, Bytes(64)));
  // The first three are one byte short: 2x2 at 4 bytes a pixel needs 16, for example. The last has
  // 2^32 pixels, a count that wraps to 0 in 32 bits and would then pass a size check, so the
  // needed size must be worked out in a wider type.
  const struct {
    int32_t format, width, height;
    size_t size;
  } refused[] = {{4, 2, 2, 15}, {3, 1, 1, 2}, {7, 3, 1, 5}, {4, 0, 4, 64}, {4, 4, -1, 64}, {4, 65536, 65536, 16}};
  for (const auto& r : refused) {
    SCOPED_TRACE(std::to_string(r.format) + " " + std::to_string(r.width) + "x" + std::to_string(r.height));
    EXPECT_THROW(gh::textureToRgba(r.format, r.width, r.height, Bytes(r.size)), std::runtime_error);
  }
}

TEST(TexturePixelsTest, PngHoldsThePixels) {
  gh::RgbaImage image{3, 2, {}};
  for (int i = 0; i < 24; ++i) image.pixels.push_back(static_cast<uint8_t>(i * 10));
  const Bytes png = gh::encodePng(image);
  int w = 0, h = 0, n = 0;
  stbi_uc* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // Not a fatal check, so the buffer from stb_image is still freed after a mismatch.
  EXPECT_EQ(Bytes(decoded, decoded + 24), image.pixels);
  stbi_image_free(decoded);
}

}  // namespace
