// Glyph bitmaps of the renderer's font, made once per code point and pixel
// size. The font is a CJK-capable TrueType file found at run time among
// known paths of Debian's font packages; without one, and for code points
// the font lacks, a glyph is a hollow box, so any text draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace gh::engine::render {

// Where Debian's CJK font packages put their files, in order of preference.
const std::vector<std::string>& knownFontPaths();

struct Glyph {
  int width = 0, height = 0;
  // Offset of the bitmap's top left from the pen on the baseline.
  int left = 0, top = 0;
  float advance = 0;
  bool missing = false;  // drawn as a box
  std::vector<uint8_t> coverage;
};

struct LineMetrics {
  float ascent = 0;      // above the baseline
  float descent = 0;     // below it, positive
  float lineHeight = 0;  // baseline to baseline
};

class GlyphCache {
 public:
  // Loads the first of `fontPaths` that holds a font stb_truetype can read.
  explicit GlyphCache(const std::vector<std::string>& fontPaths = knownFontPaths());
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // The font file in use; empty when none was found.
  const std::string& fontPath() const { return path_; }
  // One line saying that no font was found and where it was looked for;
  // empty when a font is loaded.
  const std::string& problem() const { return problem_; }

  // Pixel sizes are clamped to [1, kMaxPixelSize].
  static constexpr int kMaxPixelSize = 256;
  const Glyph& glyph(char32_t codePoint, int pixelSize);
  LineMetrics metrics(int pixelSize) const;

 private:
  struct Face;
  Glyph make(char32_t codePoint, int pixelSize) const;

  std::unique_ptr<Face> face_;
  std::string path_;
  std::string problem_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
};

}  // namespace gh::engine::render
