/*
 * Loads the first readable font of a list at construction, then rasterizes glyphs with
 * stb_truetype on demand and keeps them in a map by code point and size. If no font loads, face_
 * stays null, and glyph and metrics fall back to boxes and fixed proportions of the size. Both
 * clamp the size on entry, so make works on a clamped one. glyph changes the map without a lock,
 * so calls must not overlap.
 */
#include "platform/engine/render/GlyphCache.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>

#include "platform/WholeFile.h"

namespace gh::engine::render {
namespace {

// The cache is dropped whole past this many glyphs, so a text of endless
// distinct characters cannot grow it without bound.
constexpr size_t kMaxCachedGlyphs = 20000;

int clampSize(int pixelSize) { return std::clamp(pixelSize, 1, GlyphCache::kMaxPixelSize); }

// A hollow box a little narrower than the em, for code points without a glyph.
Glyph box(int pixelSize) {
  Glyph g;
  g.missing = true;
  // At size 20 the box is 10 by 14 and 2 from the pen, with an advance of 10 + 2 * 2 = 14. The
  // minimum of 3 leaves a hollow middle even at size 1.
  g.width = std::max(3, pixelSize / 2);
  g.height = std::max(3, pixelSize * 7 / 10);
  g.left = std::max(1, pixelSize / 10);
  g.top = g.height;
  g.advance = static_cast<float>(g.width + 2 * g.left);
  g.coverage.assign(static_cast<size_t>(g.width) * g.height, 0);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (x == 0 || y == 0 || x == g.width - 1 || y == g.height - 1) g.coverage[y * g.width + x] = 255;
  return g;
}

}  // namespace

const std::vector<std::string>& knownFontPaths() {
  static const std::vector<std::string> paths{
      "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
      "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
  };
  return paths;
}

// stb_truetype keeps a pointer into the file's bytes instead of copying them, so data must live,
// unchanged, as long as info is used.
struct GlyphCache::Face {
  Bytes data;
  stbtt_fontinfo info{};
};

GlyphCache::GlyphCache(const std::vector<std::string>& fontPaths) {
  for (const std::string& p : fontPaths) {
    auto face = std::make_unique<Face>();
    try {
      face->data = readWholeFile(p);
    } catch (const FileReadError&) {
      continue;
    }
    if (face->data.empty()) continue;
    // Index 0 picks the first font of a collection; a negative offset means the bytes hold no such
    // font.
    const int offset = stbtt_GetFontOffsetForIndex(face->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, face->data.data(), offset)) continue;
    // Moving the pointer leaves the Face where it is, so info's pointer into data stays good.
    face_ = std::move(face);
    path_ = p;
    return;
  }
  std::string tried;
  for (const std::string& p : fontPaths) tried += (tried.empty() ? "" : ", ") + p;
  problem_ = "renderer: no CJK font found (tried " + (tried.empty() ? std::string("no path") : tried) +
             "); text is drawn as boxes; install fonts-wqy-microhei";
}

GlyphCache::~GlyphCache() = default;

const Glyph& GlyphCache::glyph(char32_t codePoint, int pixelSize) {
  pixelSize = clampSize(pixelSize);
  // The size is at most 256 and fits the low 16 bits, so no two pairs share a key.
  const uint64_t key = (static_cast<uint64_t>(codePoint) << 16) | static_cast<uint64_t>(pixelSize);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  // This ends every reference returned earlier, so a caller must be done with one glyph before
  // asking for the next.
  if (glyphs_.size() >= kMaxCachedGlyphs) glyphs_.clear();
  return glyphs_.emplace(key, make(codePoint, pixelSize)).first->second;
}

Glyph GlyphCache::make(char32_t codePoint, int pixelSize) const {
  if (!face_) return box(pixelSize);
  const int index = stbtt_FindGlyphIndex(&face_->info, static_cast<int>(codePoint));
  // Index 0 is how stb_truetype reports a code point the font lacks.
  if (index == 0) return box(pixelSize);
  const float scale = stbtt_ScaleForPixelHeight(&face_->info, static_cast<float>(pixelSize));
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&face_->info, index, &advance, &bearing);
  Glyph g;
  g.advance = static_cast<float>(advance) * scale;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&face_->info, index, scale, scale, &x0, &y0, &x1, &y1);
  g.width = std::max(0, x1 - x0);
  g.height = std::max(0, y1 - y0);
  g.left = x0;
  // The bitmap box has y running down from the baseline, so y0 is negative above it and top is the
  // height above.
  g.top = -y0;
  // A space has an advance but no pixels, and keeps an empty coverage.
  if (g.width > 0 && g.height > 0) {
    g.coverage.assign(static_cast<size_t>(g.width) * g.height, 0);
    stbtt_MakeGlyphBitmap(&face_->info, g.coverage.data(), g.width, g.height, g.width, scale, scale, index);
  }
  return g;
}

LineMetrics GlyphCache::metrics(int pixelSize) const {
  const float size = static_cast<float>(clampSize(pixelSize));
  if (!face_) return {size * 0.8f, size * 0.2f, size * 1.2f};
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&face_->info, &ascent, &descent, &gap);
  const float scale = stbtt_ScaleForPixelHeight(&face_->info, size);
  // The font gives descent as a negative number: 800, -200 and gap 100 at scale 0.01 become 8, 2
  // and 11.
  return {ascent * scale, -descent * scale, (ascent - descent + gap) * scale};
}

}  // namespace gh::engine::render
