/*
 * Draws fills, pictures, triangles and greyscale into small frames with Raster and compares each
 * pixel with a colour worked out from its coordinates, or with a second drawing. A test clears a
 * frame through blankFrame, makes the draw call and hands compare a function of x and y; a
 * mismatch prints the count and the first pixel. Table cases each start from a fresh frame, so
 * none sees another's pixels. Tolerance is 0 for opaque fills and 1 to 3 elsewhere, for rounding.
 * Frame rows count down from the top, while texture v counts up from the bottom.
 */
#include "platform/engine/render/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/render/FrameCompare.h"

namespace gh::engine::render {
namespace {

using testing::at;
using testing::blankFrame;
using testing::compare;
using testing::kBlack;
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;
using testing::over;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Texels go in row by row, top row first. The list must hold width * height of them; nothing here
// checks that.
Picture picture(int width, int height, const std::vector<Rgba8>& texels) {
  Picture p;
  p.width = width;
  p.height = height;
  for (const Rgba8& t : texels) p.rgba.insert(p.rgba.end(), {t.r, t.g, t.b, t.a});
  return p;
}

// Red, green on the top row; blue, white below.
const Picture kQuad = picture(2, 2, {kRed, kGreen, kBlue, kWhite});

TEST(Raster, RectanglesCoverThePixelsWhoseCentresTheyHoldAndBadOnesNothing) {
  struct Case {
    std::string name;
    Area area;
    // Half-open: x1 and y1 are the first column and row left out, so four zeros mean that nothing
    // is covered.
    int x0, y0, x1, y1;  // the pixels expected covered
  };
  // The fractional case spans x 1.4 to 3.6, which holds the centres 1.5, 2.5 and 3.5, so columns 1
  // to 3. Its y span of 0.6 to 1.6 holds only 1.5, so row 1.
  const std::vector<Case> cases{
      {"whole pixels", {2, 3, 5, 4}, 2, 3, 7, 7},
      {"fractional edges", {1.4f, 0.6f, 2.2f, 1.0f}, 1, 1, 4, 2},
      {"partly off the frame", {-5, -5, 8, 7}, 0, 0, 3, 2},
      {"far larger than the frame", {-1e30f, -1e30f, 2e30f, 2e30f}, 0, 0, 16, 8},
      {"zero width", {2, 2, 0, 5}, 0, 0, 0, 0},
      {"negative height", {2, 2, 3, -4}, 0, 0, 0, 0},
      {"NaN position", {kNaN, 0, 3, 3}, 0, 0, 0, 0},
      {"infinite width", {0, 0, kInf, 3}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Frame frame = blankFrame(16, 8, kBlack);
    Raster(frame).fillRect(c.area, kRed);
    const auto d = compare(frame, [&](int x, int y) {
      return x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1 ? kRed : kBlack;
    }, 0);
    EXPECT_EQ(d.differing, 0) << c.name << ": " << d;
  }
}

TEST(Raster, TranslucentFillsBlendOverTheFrameAndStayInTheClip) {
  Frame frame = blankFrame(12, 6, kBlue);
  Raster raster(frame);
  raster.setClip({4, 0, 4, 6});
  const Rgba8 halfRed{255, 0, 0, 128};
  raster.fillRect({0, 1, 12, 3}, halfRed);
  raster.resetClip();
  const auto d = compare(frame, [&](int x, int y) { return x >= 4 && x < 8 && y >= 1 && y < 4 ? over(halfRed, kBlue) : kBlue; }, 1);
  EXPECT_EQ(d.differing, 0) << d;
  // The clip leaves columns 4 to 7 of rows 1 to 3, 4 * 3 = 12 pixels. blankFrame clears through a
  // Raster of its own, so this count holds the fill alone.
  EXPECT_EQ(raster.pixelsTouched(), 12u);
}

TEST(Raster, PicturesMapOntoRectanglesByTheirUvRect) {
  struct Case {
    std::string name;
    Area area;
    UvRect uv;
    Rgba8 tint;
    Filter filter;
    std::function<Rgba8(int, int)> expected;
  };
  const std::vector<Rgba8> quad{kRed, kGreen, kBlue, kWhite};
  // The enlarged case gives each texel a 2 x 2 block: pixel (3, 2) takes index (2 - 1) / 2 * 2 +
  // (3 - 1) / 2 = 1, green. A UV rectangle is given as x, y, width, height from the bottom left,
  // so {0.5f, 0, 0.5f, 0.5f} picks the white texel.
  const std::vector<Case> cases{
      {"enlarged twice, nearest", {1, 1, 4, 4}, {}, kWhite, Filter::Nearest,
       [&](int x, int y) { return x >= 1 && x < 5 && y >= 1 && y < 5 ? quad[(y - 1) / 2 * 2 + (x - 1) / 2] : kBlack; }},
      {"at its own size, even when bilinear", {5, 2, 2, 2}, {}, kWhite, Filter::Bilinear,
       [&](int x, int y) { return x >= 5 && x < 7 && y >= 2 && y < 4 ? quad[(y - 2) * 2 + (x - 5)] : kBlack; }},
      {"the bottom right quarter", {0, 0, 3, 3}, {0.5f, 0, 0.5f, 0.5f}, kWhite, Filter::Nearest,
       [&](int x, int y) { return x < 3 && y < 3 ? kWhite : kBlack; }},
      {"the top row, tinted half-transparent green", {0, 0, 4, 2}, {0, 0.5f, 1, 0.5f}, {0, 255, 0, 128}, Filter::Nearest,
       [&](int x, int y) {
         if (x >= 4 || y >= 2) return kBlack;
         return x < 2 ? kBlack : over({0, 255, 0, 128}, kBlack);  // red * green is black
       }},
  };
  for (const Case& c : cases) {
    Frame frame = blankFrame(8, 6, kBlack);
    Raster(frame).drawPicture(c.area, kQuad, c.uv, c.tint, c.filter);
    const auto d = compare(frame, c.expected, 1);
    EXPECT_EQ(d.differing, 0) << c.name << ": " << d;
  }
}

TEST(Raster, BilinearFilteringBlendsNeighbouringTexels) {
  const Picture ramp = picture(2, 1, {kBlack, kWhite});
  Frame frame = blankFrame(8, 1, kBlue);
  Raster(frame).drawPicture({0, 0, 8, 1}, ramp, {}, kWhite, Filter::Bilinear);
  const auto d = compare(frame, [](int x, int) {
    // Texel centres at 2 and 6; clamped beyond them.
    const double t = std::clamp(((x + 0.5) / 8 * 2 - 0.5), 0.0, 1.0);
    // Pixel 3 gives t = 3.5 / 8 * 2 - 0.5 = 0.375 and a grey of 96.
    const auto v = static_cast<uint8_t>(std::lround(255 * t));
    return Rgba8{v, v, v, 255};
  }, 2);
  EXPECT_EQ(d.differing, 0) << d;
}

TEST(Raster, APictureLargerThanTheFrameIsSampledDown) {
  // 2048 x 1024: red left half, green right half.
  std::vector<Rgba8> texels(2048 * 1024);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = i % 2048 < 1024 ? kRed : kGreen;
  const Picture big = picture(2048, 1024, texels);
  for (Filter filter : {Filter::Nearest, Filter::Bilinear}) {
    Frame frame = blankFrame(16, 8, kBlack);
    // Only the middle of the rectangle is on the frame, at 64 texels to a pixel. Pixel 7 samples
    // at 15.5 / 32 of the width, texel 992, which is 32 short of the seam at 1024, so even
    // bilinear filtering mixes no green into it.
    Raster(frame).drawPicture({-8, -4, 32, 16}, big, {}, kWhite, filter);
    const auto d = compare(frame, [](int x, int) { return x < 8 ? kRed : kGreen; }, 1);
    EXPECT_EQ(d.differing, 0) << static_cast<int>(filter) << ": " << d;
  }
}

// Corners of the rectangle (2, 1) to (10, 6); its diagonal passes through
// no pixel centre.
std::vector<Vertex> quadCorners(Rgba8 color) {
  // v is 1 at the smaller y, so a texture stands upright in the frame.
  return {{2, 1, 0, 1, color}, {10, 1, 1, 1, color}, {10, 6, 1, 0, color}, {2, 6, 0, 0, color}};
}
bool inRectangle(int x, int y) { return x >= 2 && x < 10 && y >= 1 && y < 6; }
// Below the diagonal from (2, 1) to (10, 6): the triangle of corners 0, 1, 2.
bool inLowerTriangle(int x, int y) { return inRectangle(x, y) && (y + 0.5 - 1) * 8 < (x + 0.5 - 2) * 5; }

// The half-transparent colour exposes a pixel drawn twice: over blue, one pass gives red 128 and
// blue 127, a second would give 192 and 63, far beyond the tolerance of 1.
TEST(Raster, TrianglesDrawEachPixelOnceAndSkipBadIndicesAndCorners) {
  const Rgba8 half{255, 0, 0, 128};
  struct Case {
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::function<bool(int, int)> covered;
  };
  // Only corner 3 is spoiled. The triangle 0, 1, 2 does not use it and must still draw, while 0,
  // 2, 3 is dropped whole.
  std::vector<Vertex> withNaN = quadCorners(half);
  withNaN[3].x = kNaN;
  std::vector<Vertex> withInfiniteUv = quadCorners(half);
  withInfiniteUv[3].u = kInf;
  const std::vector<Case> cases{
      {"two triangles of a rectangle", quadCorners(half), {0, 1, 2, 0, 2, 3}, inRectangle},
      {"the same wound the other way", quadCorners(half), {2, 1, 0, 3, 2, 0}, inRectangle},
      {"indices out of range", quadCorners(half), {0, 1, 2, 0, 2, 99, 4000000000u, 1, 2}, inLowerTriangle},
      {"a NaN corner", withNaN, {0, 1, 2, 0, 2, 3}, inLowerTriangle},
      {"an infinite texture coordinate", withInfiniteUv, {0, 1, 2, 0, 2, 3}, inLowerTriangle},
      {"a trailing partial triangle", quadCorners(half), {0, 1, 2, 0, 2}, inLowerTriangle},
      {"all corners in one point", quadCorners(half), {1, 1, 1}, [](int, int) { return false; }},
  };
  for (const Case& c : cases) {
    Frame frame = blankFrame(12, 8, kBlue);
    // Without a texture the vertex colour alone is drawn.
    Raster(frame).drawTriangles(c.vertices, c.indices, nullptr, Filter::Nearest);
    const auto d = compare(frame, [&](int x, int y) { return c.covered(x, y) ? over(half, kBlue) : kBlue; }, 1);
    EXPECT_EQ(d.differing, 0) << c.name << ": " << d;
  }
}

TEST(Raster, TexturedTrianglesSampleLikeAPicture) {
  const std::vector<uint32_t> indices{0, 1, 2, 0, 2, 3};
  for (Filter filter : {Filter::Nearest, Filter::Bilinear}) {
    Frame byTriangles = blankFrame(12, 8, kBlack);
    Raster(byTriangles).drawTriangles(quadCorners(kWhite), indices, &kQuad, filter);
    Frame byPicture = blankFrame(12, 8, kBlack);
    Raster(byPicture).drawPicture({2, 1, 8, 5}, kQuad, {}, kWhite, filter);
    // The picture covers the same rectangle as quadCorners, so both paths should sample alike. The
    // fixed corner colours checked below catch an error the two would share, such as a flipped v.
    const auto d = compare(byTriangles, [&](int x, int y) { return at(byPicture, x, y); }, 3);
    EXPECT_EQ(d.differing, 0) << static_cast<int>(filter) << ": " << d;
    // Enlarged, each texel keeps its own corner.
    EXPECT_EQ(at(byTriangles, 2, 1), kRed);
    EXPECT_EQ(at(byTriangles, 9, 5), kWhite);
  }
}

// An offset is a fraction of full scale added to the luminance, and the result is clamped to 0 to
// 255. With -0.2 the shift is -51, so red's 76 becomes 25; with 0.5 green's 150 passes 255 and
// stays there. A NaN offset counts as 0.
TEST(Raster, GreyscaleKeepsLuminanceShiftedByItsOffset) {
  struct Case {
    float offset;
    std::vector<uint8_t> grey;  // of red, green, white
  };
  // 0.299 and 0.587 of full red and green.
  const std::vector<Case> cases{{0, {76, 150, 255}}, {-0.2f, {25, 99, 204}}, {0.5f, {204, 255, 255}},
                                {-3, {0, 0, 0}}, {kNaN, {76, 150, 255}}};
  for (const Case& c : cases) {
    Frame frame = blankFrame(3, 1, kBlack);
    Raster raster(frame);
    raster.fillRect({0, 0, 1, 1}, kRed);
    raster.fillRect({1, 0, 1, 1}, kGreen);
    raster.fillRect({2, 0, 1, 1}, kWhite);
    // Runs after the three fills because it converts what the frame already holds.
    raster.greyscale(c.offset);
    const auto d = compare(frame, [&](int x, int) { return Rgba8{c.grey[x], c.grey[x], c.grey[x], 255}; }, 1);
    EXPECT_EQ(d.differing, 0) << c.offset << ": " << d;
  }
}

}  // namespace
}  // namespace gh::engine::render
