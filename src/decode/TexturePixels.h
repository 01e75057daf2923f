// Turns a texture's stored pixels into top-down RGBA8 rows and PNG bytes, for
// the bundle inspector and the ASTC decode hook.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ByteArray.h"

namespace gh {

struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  Bytes pixels;  // width * height * 4 bytes, first row at the top
};

// The square block edge of an ASTC texture format (48 to 59), or 0.
int32_t astcBlockEdge(int32_t format);

// The first image of the texture as RGBA8, or nullopt for a format that is not
// converted. Throws when the data is too short for the size or cannot be decoded.
std::optional<RgbaImage> textureToRgba(int32_t format, int32_t width, int32_t height, const Bytes& data);

// Decodes ASTC blocks of `edge` x `edge` into the first width * height * 4
// bytes of `out` as RGBA8, first row at the top. Throws when the data is too
// short, the edge is not an ASTC one or `out` is too small.
void astcToRgba(const Bytes& data, int32_t edge, int32_t width, int32_t height, Bytes& out);

Bytes encodePng(const RgbaImage& image);
// PNG bytes of `width` x `height` RGBA8 pixels, first row at the top, rows
// tightly packed. Throws when encoding fails.
Bytes encodePng(int32_t width, int32_t height, const uint8_t* rgba);

}  // namespace gh
