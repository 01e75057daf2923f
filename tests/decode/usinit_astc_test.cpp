// USINIT.decAstc against blocks that astcenc itself encoded: the decoded rows
// come out top row first and close to the source image.
#include <astcenc.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "decode/USINIT.h"

namespace {

using gh::Bytes;

// Encodes RGBA8 rows (in the order given) as ASTC blocks of edge x edge.
Bytes encode(const Bytes& rgba, int32_t width, int32_t height, unsigned edge) {
  astcenc_config config;
  EXPECT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_MEDIUM, 0, &config), ASTCENC_SUCCESS);
  astcenc_context* raw = nullptr;
  EXPECT_EQ(astcenc_context_alloc(&config, 1, &raw), ASTCENC_SUCCESS);
  std::unique_ptr<astcenc_context, decltype(&astcenc_context_free)> context(raw, &astcenc_context_free);
  void* slices[1] = {const_cast<uint8_t*>(rgba.data())};
  astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, slices};
  const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
  Bytes out(size_t((width + edge - 1) / edge) * ((height + edge - 1) / edge) * 16);
  EXPECT_EQ(astcenc_compress_image(context.get(), &image, &swizzle, out.data(), out.size(), 0), ASTCENC_SUCCESS);
  return out;
}

TEST(UsinitAstcTest, DecodesAstcencBlocksTopRowFirstWithinTolerance) {
  for (const unsigned edge : {4u, 6u, 12u}) {
    SCOPED_TRACE(edge);
    const int32_t width = 20, height = 14;
    // A smooth image, top row first; the texture stores it bottom row first.
    Bytes top(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = &top[(size_t(y) * width + x) * 4];
        p[0] = uint8_t(x * 12);
        p[1] = uint8_t(y * 18);
        p[2] = 128;
        p[3] = 255;
      }
    Bytes stored(top.size());
    for (int32_t y = 0; y < height; ++y)
      std::copy_n(&top[size_t(height - 1 - y) * width * 4], width * 4, &stored[size_t(y) * width * 4]);
    const auto source = gh::makeByteArray(encode(stored, width, height, edge));
    const auto destination = gh::makeByteArray(Bytes(size_t(width) * height * 4 + 8, 0xEE));
    USINIT::decAstc(source, width, height, destination, int32_t(edge), int32_t(edge));
    int worst = 0;
    for (size_t i = 0; i < top.size(); ++i) worst = std::max(worst, std::abs(int(top[i]) - int((*destination)[i])));
    EXPECT_LE(worst, 24);
    EXPECT_EQ((*destination)[top.size()], 0xEE) << "wrote past width * height * 4";
  }
}

TEST(UsinitAstcTest, RefusesWhatItCannotDecode) {
  const auto blocks = gh::makeByteArray(Bytes(16, 0));
  struct Case {
    const char* label;
    gh::ByteArray source, destination;
    int32_t bw, bh;
  } cases[] = {
      {"no source", nullptr, gh::makeByteArray(64), 4, 4},
      {"short source", gh::makeByteArray(8), gh::makeByteArray(64), 4, 4},
      {"small destination", blocks, gh::makeByteArray(63), 4, 4},
      {"oblong block", blocks, gh::makeByteArray(64), 4, 5},
      {"not an ASTC edge", blocks, gh::makeByteArray(64), 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THROW(USINIT::decAstc(c.source, 4, 4, c.destination, c.bw, c.bh), std::runtime_error);
  }
}

}  // namespace
