/*
 * Converts stored texture data to RGBA8 and RGBA8 to PNG. A format number leads either to the
 * per-pixel conversion or, for ASTC, to the astcenc library; both write rows in stored order, and
 * a final flip puts the top row first. Sizes are checked against the input before any pixel is
 * decoded, since the converters themselves read and write without bounds checks. Nothing is kept
 * between calls.
 */
#include "decode/TexturePixels.h"

#include <astcenc.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace gh {
namespace {

enum Format : int32_t {
  Alpha8 = 1,
  ARGB4444 = 2,
  RGB24 = 3,
  RGBA32 = 4,
  ARGB32 = 5,
  RGB565 = 7,
  RGBA4444 = 13,
  BGRA32 = 14,
};

// Zero means the format is not one of the uncompressed ones handled here; textureToRgba combines
// it with astcBlockEdge to tell whether it can convert a format at all.
int32_t bytesPerPixel(int32_t format) {
  switch (format) {
    case Alpha8: return 1;
    case ARGB4444:
    case RGB565:
    case RGBA4444: return 2;
    case RGB24: return 3;
    case RGBA32:
    case ARGB32:
    case BGRA32: return 4;
    default: return 0;
  }
}

// Multiplying by 17 repeats the four bits in both halves of the byte, so 0 to 15 spreads evenly
// over 0 to 255: 8 gives 136 and 15 gives 255.
uint8_t nibble(uint16_t v, int shift) { return static_cast<uint8_t>(((v >> shift) & 0xF) * 17); }

void needBytes(const Bytes& data, uint64_t needed, int32_t format, int32_t width, int32_t height) {
  if (data.size() < needed)
    throw std::runtime_error("texture format " + std::to_string(format) + " of " + std::to_string(width) + "x" +
                             std::to_string(height) + " needs " + std::to_string(needed) + " bytes, the data holds " +
                             std::to_string(data.size()));
}

// Converts one pixel of an uncompressed format to RGBA; 16-bit formats are
// stored little-endian.
void toRgba(int32_t format, const uint8_t* p, uint8_t* out) {
  // Must return before the two-byte read below, which would run past the end of the data on the
  // last one-byte pixel.
  if (format == Alpha8) {
    out[0] = out[1] = out[2] = 255;
    out[3] = p[0];
    return;
  }
  // Every other format has at least two bytes per pixel.
  const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
  switch (format) {
    // The highest four bits hold alpha: 0xF840 becomes red 136, green 68, blue 0, alpha 255.
    case ARGB4444: out[0] = nibble(v, 8); out[1] = nibble(v, 4); out[2] = nibble(v, 0); out[3] = nibble(v, 12); break;
    case RGB24: out[0] = p[0]; out[1] = p[1]; out[2] = p[2]; out[3] = 255; break;
    case RGBA32: std::memcpy(out, p, 4); break;
    case ARGB32: out[0] = p[1]; out[1] = p[2]; out[2] = p[3]; out[3] = p[0]; break;
    case RGB565:
      // Scales by the largest value of the field and rounds down: a five-bit 16 gives 16 * 255 /
      // 31 = 131, and 31 gives exactly 255.
      out[0] = static_cast<uint8_t>(((v >> 11) & 0x1F) * 255 / 31);
      out[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) * 255 / 63);
      out[2] = static_cast<uint8_t>((v & 0x1F) * 255 / 31);
      out[3] = 255;
      break;
    case RGBA4444: out[0] = nibble(v, 12); out[1] = nibble(v, 8); out[2] = nibble(v, 4); out[3] = nibble(v, 0); break;
    case BGRA32: out[0] = p[2]; out[1] = p[1]; out[2] = p[0]; out[3] = p[3]; break;
    default: break;
  }
}

// Writes width * height * 4 bytes to `out`, so callers must have checked both buffers first. Each
// failing library call becomes an exception.
void decodeAstc(const Bytes& data, int32_t edge, int32_t width, int32_t height, uint8_t* out) {
  astcenc_config config;
  const auto edgeU = static_cast<unsigned>(edge);
  if (astcenc_config_init(ASTCENC_PRF_LDR, edgeU, edgeU, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config) !=
      ASTCENC_SUCCESS)
    throw std::runtime_error("ASTC: unsupported block size");
  astcenc_context* raw = nullptr;
  if (astcenc_context_alloc(&config, 1, &raw) != ASTCENC_SUCCESS) throw std::runtime_error("ASTC: no decoder context");
  // Owns the context from here on, so it is freed on the error path below as well.
  std::unique_ptr<astcenc_context, decltype(&astcenc_context_free)> context(raw, &astcenc_context_free);
  void* slices[1] = {out};
  astcenc_image image{static_cast<unsigned>(width), static_cast<unsigned>(height), 1, ASTCENC_TYPE_U8, slices};
  const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
  const astcenc_error error = astcenc_decompress_image(context.get(), data.data(), data.size(), &image, &swizzle, 0);
  if (error != ASTCENC_SUCCESS) throw std::runtime_error(std::string("ASTC: ") + astcenc_get_error_string(error));
}

// Textures are stored bottom row first; this turns RGBA8 rows top-down.
void flipRows(uint8_t* pixels, int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(width) * 4;
  // The two indices meet in the middle, and an odd height leaves its middle row in place: with 5
  // rows, 0 swaps with 4 and 1 with 3.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels + top * stride, pixels + (top + 1) * stride, pixels + bottom * stride);
}

// Each block takes 16 bytes whatever its edge, and a partly covered block counts in full: 10x10
// pixels with edge 4 need 3 * 3 * 16 = 144 bytes.
uint64_t astcBytes(int32_t width, int32_t height, int32_t edge) {
  return uint64_t((width + edge - 1) / edge) * uint64_t((height + edge - 1) / edge) * 16;
}

}  // namespace

int32_t astcBlockEdge(int32_t format) {
  static constexpr int32_t kEdges[] = {4, 5, 6, 8, 10, 12};
  // Two runs of six formats share the same edges, so 48 and 54 both give 4, and 53 and 59 both
  // give 12.
  if (format >= 48 && format <= 59) return kEdges[(format - 48) % 6];
  return 0;
}

std::optional<RgbaImage> textureToRgba(int32_t format, int32_t width, int32_t height, const Bytes& data) {
  const int32_t bpp = bytesPerPixel(format);
  const int32_t edge = astcBlockEdge(format);
  // Comes before the size checks, so an unknown format gives nullopt rather than an exception,
  // even with a bad size.
  if (bpp == 0 && edge == 0) return std::nullopt;
  if (width <= 0 || height <= 0) throw std::runtime_error("texture has no pixels (" + std::to_string(width) + "x" +
                                                          std::to_string(height) + ")");
  // Widened before multiplying, because the product of two int32 sizes can exceed 32 bits.
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (edge) {
    needBytes(data, astcBytes(width, height, edge), format, width, height);
  } else {
    needBytes(data, pixels * uint64_t(bpp), format, width, height);
  }
  // The size checks above bound the image by the input: at most 36 output
  // bytes per input byte (12x12 ASTC blocks).
  RgbaImage image{width, height, Bytes(static_cast<size_t>(pixels * 4))};
  if (edge) {
    decodeAstc(data, edge, width, height, image.pixels.data());
  } else {
    for (uint64_t i = 0; i < pixels; ++i) toRgba(format, data.data() + i * bpp, image.pixels.data() + i * 4);
  }
  flipRows(image.pixels.data(), width, height);
  return image;
}

void astcToRgba(const Bytes& data, int32_t edge, int32_t width, int32_t height, Bytes& out) {
  if (width <= 0 || height <= 0)
    throw std::runtime_error("texture has no pixels (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  // Has to precede astcBytes, which divides by the edge.
  if (edge != 4 && edge != 5 && edge != 6 && edge != 8 && edge != 10 && edge != 12)
    throw std::runtime_error("ASTC: unsupported block edge " + std::to_string(edge));
  const uint64_t needed = astcBytes(width, height, edge);
  if (data.size() < needed)
    throw std::runtime_error("ASTC " + std::to_string(edge) + "x" + std::to_string(edge) + " of " +
                             std::to_string(width) + "x" + std::to_string(height) + " needs " +
                             std::to_string(needed) + " bytes, the data holds " + std::to_string(data.size()));
  const uint64_t outBytes = uint64_t(width) * uint64_t(height) * 4;
  // `out` is never resized; a larger one keeps its bytes beyond the image untouched.
  if (out.size() < outBytes)
    throw std::runtime_error("ASTC: the destination holds " + std::to_string(out.size()) + " bytes, " +
                             std::to_string(outBytes) + " needed");
  decodeAstc(data, edge, width, height, out.data());
  flipRows(out.data(), width, height);
}

Bytes encodePng(const RgbaImage& image) { return encodePng(image.width, image.height, image.pixels.data()); }

Bytes encodePng(int32_t width, int32_t height, const uint8_t* rgba) {
  Bytes png;
  // Captures nothing, so that it converts to the plain function pointer stb expects; the target
  // vector travels through `context` instead.
  const auto sink = [](void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (!stbi_write_png_to_func(sink, &png, width, height, 4, rgba, width * 4))
    throw std::runtime_error("PNG encoding failed");
  return png;
}

}  // namespace gh
