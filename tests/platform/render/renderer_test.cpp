// The renderer over a scene: canvas graphics in their rectangles and order,
// text from the CJK font (boxes for glyphs it lacks), and the GUI's draw list
// on top, clipped.
#include "platform/engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/CanvasRenderer.h"
#include "platform/engine/GrayscaleEffect.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/render/GuiPainter.h"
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

std::shared_ptr<Texture2D> texture(int width, int height, const std::vector<Rgba8>& texels) {
  auto t = std::make_shared<Texture2D>(width, height, Texture2D::kRGBA32, false);
  Bytes raw;
  for (const Rgba8& c : texels) raw.insert(raw.end(), {c.r, c.g, c.b, c.a});
  t->LoadRawTextureData(raw);
  return t;
}

// The pixels that differ from `background` inside `box` (frame coordinates).
struct Ink {
  int count = 0;
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // inclusive bounds
};
Ink inkOf(const Frame& f, Rgba8 background, int bx0 = 0, int by0 = 0, int bx1 = 1 << 20, int by1 = 1 << 20) {
  Ink ink;
  for (int y = std::max(by0, 0); y < std::min(by1, f.height); ++y)
    for (int x = std::max(bx0, 0); x < std::min(bx1, f.width); ++x)
      if (!(at(f, x, y) == background)) {
        ++ink.count;
        ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x), ink.y1 = std::max(ink.y1, y);
      }
  return ink;
}

struct RendererTest : ::testing::Test {
  Engine engine;
  GameObject& canvas = engine.createObject("Canvas");
  void SetUp() override {
    engine.screen.width = 64;
    engine.screen.height = 32;
    canvas.AddComponent<Canvas>();
  }
  // A child of the canvas at (x, y) from the bottom left, of the given size.
  GameObject& place(const std::string& name, float x, float y, float w, float h) {
    GameObject& o = canvas.addChild(name);
    auto rt = o.AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->anchoredPosition = {x, y};
    rt->sizeDelta = {w, h};
    return o;
  }
};

bool inside(int x, int y, int x0, int y0, int w, int h) { return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h; }

TEST_F(RendererTest, CanvasGraphicsDrawInTheirRectanglesInSceneOrder) {
  place("A", 4, 4, 20, 10).AddComponent<Image>()->color = {1, 0, 0, 1};
  // Over A: white above green, so the picture's top rows must land on top.
  place("B", 14, 8, 20, 10).AddComponent<RawImage>()->texture =
      texture(1, 8, {kWhite, kWhite, kWhite, kWhite, kGreen, kGreen, kGreen, kGreen});
  auto bar = place("C", 40, 20, 20, 8).AddComponent<Image>();
  bar->color = {0, 0, 1, 1};
  bar->setFillAmount(0.5f);
  // The green part of a sprite sheet whose first texel is red (filtering
  // reaches one texel past the sprite's edge, as a GPU's does).
  auto sprite = std::make_shared<Sprite>();
  sprite->texture = texture(5, 1, {kRed, kGreen, kGreen, kGreen, kGreen});
  sprite->rect = {2, 0, 2, 1};
  place("D", 40, 2, 8, 8).AddComponent<Image>()->sprite = sprite;
  // Not drawn: an inactive object, a disabled image, one outside any canvas.
  place("E", 0, 0, 64, 32).AddComponent<Image>();
  canvas.findChild("E")->SetActive(false);
  place("F", 0, 0, 64, 32).AddComponent<Image>()->setEnabled(false);
  engine.createObject("Loose").AddComponent<Image>();

  Renderer renderer;
  const Frame& frame = renderer.renderFrame(engine);
  ASSERT_EQ(frame.width, 64);
  ASSERT_EQ(frame.height, 32);
  // Frame rows count from the top: a rectangle at y (from the bottom) of
  // height h covers rows 32 - y - h up to 32 - y.
  const auto d = compare(frame, [](int x, int y) {
    if (inside(x, y, 14, 32 - 18, 20, 10)) return y < 32 - 13 ? kWhite : kGreen;
    if (inside(x, y, 4, 32 - 14, 20, 10)) return kRed;
    if (inside(x, y, 40, 32 - 28, 10, 8)) return kBlue;
    if (inside(x, y, 40, 32 - 10, 8, 8)) return kGreen;
    return kBlack;
  }, 2);
  // The two middle rows of B blend white into green.
  EXPECT_LE(d.differing, 2 * 20) << d;
  EXPECT_EQ(renderer.pixelsTouched(), 20u * 10 + 20 * 10 + 10 * 8 + 8 * 8);
}

TEST_F(RendererTest, BadRectanglesAndTexturesDrawNothingOrPlainColour) {
  place("zero", 10, 10, 0, 5).AddComponent<Image>();
  // The layout mirrors a negative size: the same area, on the other side.
  place("negative", 10, 10, -8, -5).AddComponent<RawImage>()->color = {0, 1, 0, 1};
  place("nan", 10, 10, 5, 5).AddComponent<Image>();
  canvas.findChild("nan")->GetComponent<RectTransform>()->sizeDelta = {NAN, 4};
  // Fewer pixels than its size: drawn as its colour alone, like no texture.
  auto shortTexture = std::make_shared<Texture2D>(4, 4, Texture2D::kRGBA32, false);
  shortTexture->LoadRawTextureData(Bytes(7, 0));
  auto raw = place("short", 0, 0, 4, 4).AddComponent<RawImage>();
  raw->texture = shortTexture;
  raw->color = {0, 0, 1, 1};
  Renderer renderer;
  const Frame& frame = renderer.renderFrame(engine);
  const auto d = compare(frame, [](int x, int y) {
    if (inside(x, y, 2, 32 - 10, 8, 5)) return kGreen;
    return inside(x, y, 0, 28, 4, 4) ? kBlue : kBlack;
  }, 0);
  EXPECT_EQ(d.differing, 0) << d;
}

TEST_F(RendererTest, TheFrameTakesTheScreenSizeEvenWhenItIsEmpty) {
  place("A", 0, 0, 10, 10).AddComponent<Image>();
  Renderer renderer;
  for (auto [w, h] : {std::pair{0, 0}, {-5, 40}, {3, 2}, {64, 32}}) {
    engine.screen.width = w;
    engine.screen.height = h;
    const Frame& frame = renderer.renderFrame(engine);
    EXPECT_EQ(frame.width, std::max(w, 0));
    EXPECT_EQ(frame.height, frame.width == 0 ? std::max(h, 0) : h);
    EXPECT_EQ(frame.rgba.size(), static_cast<size_t>(std::max(w, 0)) * std::max(h, 0) * 4);
  }
}

// A canvas renderer on a new child of the canvas, handed a mesh.
CanvasRenderer& meshObject(GameObject& object, std::vector<Vector3> vertices, std::vector<Vector2> uv,
                           std::vector<int32_t> triangles, std::shared_ptr<Texture2D> tex = nullptr) {
  Mesh mesh;
  mesh.setVertices(std::move(vertices));
  mesh.setUv(std::move(uv));
  mesh.setTriangles(std::move(triangles));
  auto renderer = object.AddComponent<CanvasRenderer>();
  renderer->SetMesh(mesh);
  renderer->SetTexture(std::move(tex));
  return *renderer;
}

TEST_F(RendererTest, CanvasRendererMeshesDrawInTheirObjectsLocalSpace) {
  // A quad over the rectangle (10, 4) 20 x 10 from its pivot at the lower
  // left, textured white above green.
  meshObject(place("quad", 10, 4, 20, 10), {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}},
             {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3},
             texture(1, 8, {kWhite, kWhite, kWhite, kWhite, kGreen, kGreen, kGreen, kGreen}));
  // A unit quad around the pivot of a rectangle centred at (48, 16), scaled 8
  // times by its transform; no texture draws white. One triangle has a NaN
  // corner and is skipped.
  GameObject& scaled = place("scaled", 43, 11, 10, 10);
  scaled.GetComponent<RectTransform>()->pivot = {0.5f, 0.5f};
  scaled.GetComponent<RectTransform>()->anchoredPosition = {48, 16};
  scaled.transform().setLocalScale({0.8f, 0.8f, 1});
  GameObject& inner = scaled.addChild("inner");
  meshObject(inner, {{-5, -5, 0}, {5, 5, 0}, {5, -5, 0}, {-5, 5, 0}, {NAN, 0, 0}}, {}, {0, 1, 2, 1, 0, 4});
  // Culled: not drawn.
  meshObject(place("culled", 0, 0, 64, 32), {{-40, -20, 0}, {40, -20, 0}, {40, 20, 0}}, {}, {0, 1, 2}).cull = true;

  Renderer renderer;
  const Frame& frame = renderer.renderFrame(engine);
  const auto d = compare(frame, [](int x, int y) {
    if (inside(x, y, 10, 32 - 14, 20, 10)) return y < 32 - 9 ? kWhite : kGreen;
    // The lower right half of the 8 x 8 square from (44, 12): below its diagonal.
    const int sx = x - 44, sy = 32 - 12 - 1 - y;  // from the square's lower left, y up
    if (sx >= 0 && sx < 8 && sy >= 0 && sy < 8 && sy < sx) return kWhite;
    return kBlack;
  }, 2);
  // The two middle rows of the quad blend; the diagonal's pixels are the square's own.
  EXPECT_LE(d.differing, 2 * 20 + 8) << d;
  EXPECT_EQ(at(frame, 47, 32 - 12 - 1 - 1), kWhite);  // just below the diagonal
  EXPECT_EQ(at(frame, 45, 32 - 12 - 1 - 6), kBlack);  // above it: the skipped triangle
}

TEST_F(RendererTest, TheMainCamerasGreyscaleEffectGreysTheCanvasButNotTheGui) {
  place("A", 0, 0, 64, 32).AddComponent<Image>()->color = {1, 0, 0, 1};
  engine.gui.beginFrame({});
  engine.gui.window(1, {8, 4, 40, 20}, [](int) {}, "");
  engine.gui.endFrame();
  GameObject& cameraObject = engine.createObject("Main Camera");
  cameraObject.AddComponent<Camera>();
  auto effect = cameraObject.AddComponent<GrayscaleEffect>();
  struct Case {
    bool enabled;
    float rampOffset;
    Rgba8 canvas;
  };
  const std::vector<Case> cases{{false, 0, kRed}, {true, 0, {76, 76, 76, 255}}, {true, 0.2f, {127, 127, 127, 255}}};
  Renderer renderer;
  for (const Case& c : cases) {
    effect->setEnabled(c.enabled);
    effect->rampOffset = c.rampOffset;
    const Frame& frame = renderer.renderFrame(engine);
    const Rgba8 got = at(frame, 2, 2);
    EXPECT_LE(std::abs(got.r - c.canvas.r), 1) << c.enabled << " " << c.rampOffset;
    EXPECT_EQ(got.g, got.r == 255 ? 0 : got.r);
    EXPECT_EQ(at(frame, 20, 12), over(GuiStyle::kWindow, got)) << "the window is not greyed";
  }
}

// -- Text -----------------------------------------------------------------------

struct TextTest : RendererTest {
  void SetUp() override {
    RendererTest::SetUp();
    engine.screen.width = 160;
    engine.screen.height = 80;
    ASSERT_TRUE(GlyphCache().problem().empty())
        << GlyphCache().problem() << " (scripts/deps.sh installs the font package)";
  }
};

TEST_F(TextTest, CanvasTextLiesWhereItsAlignmentPutsIt) {
  struct Case {
    TextAnchor anchor;
    int left, right, top, bottom;  // expected margin of the ink to the rectangle, -1: centred
  };
  // Rectangle x 10..150, rows 10..70.
  const std::vector<Case> cases{
      {TextAnchor::UpperLeft, 0, -2, 0, -2},
      {TextAnchor::MiddleCenter, -1, -1, -1, -1},
      {TextAnchor::LowerRight, -2, 0, -2, 0},
  };
  for (const Case& c : cases) {
    auto text = place("T", 10, 10, 140, 60).AddComponent<Text>();
    text->setText("Hi 中文");
    text->fontSize = 20;
    text->color = {1, 1, 1, 1};
    text->alignment = c.anchor;
    Renderer renderer;
    const Ink ink = inkOf(renderer.renderFrame(engine), kBlack);
    engine.destroyImmediate(*canvas.findChild("T"));
    const std::string what = "anchor " + std::to_string(static_cast<int>(c.anchor));
    ASSERT_GT(ink.count, 40) << what;
    EXPECT_GE(ink.x0, 10) << what;
    EXPECT_LE(ink.x1, 149) << what;
    EXPECT_GE(ink.y0, 10) << what;
    EXPECT_LE(ink.y1, 69) << what;
    const int left = ink.x0 - 10, right = 149 - ink.x1, top = ink.y0 - 10, bottom = 69 - ink.y1;
    // Margins the font's bearings and line spacing allow.
    auto near = [](int margin) { return margin <= 6; };
    if (c.left == 0) {
      EXPECT_TRUE(near(left)) << what << " left " << left;
    }
    if (c.right == 0) {
      EXPECT_TRUE(near(right)) << what << " right " << right;
    }
    if (c.top == 0) {
      EXPECT_TRUE(near(top)) << what << " top " << top;
    }
    if (c.bottom == 0) {
      EXPECT_TRUE(near(bottom)) << what << " bottom " << bottom;
    }
    if (c.left == -1) {
      EXPECT_LE(std::abs(left - right), 4) << what;
    }
    if (c.top == -1) {
      EXPECT_LE(std::abs(top - bottom), 6) << what;
    }
    if (c.left == -2) {
      EXPECT_GT(left, 40) << what;
    }
    if (c.top == -2) {
      EXPECT_GT(top, 20) << what;
    }
  }
}

// Draws one line of `text` at pen (4, 20) on a black 64 x 32 frame.
Frame drawnLine(GlyphCache& glyphs, std::string_view text) {
  Frame f = blankFrame(64, 32, kBlack);
  Raster raster(f);
  TextPainter(glyphs, raster).drawLine(text, 4, 20, 16, kWhite);
  return f;
}

TEST_F(TextTest, GlyphsTheFontLacksAreBoxes) {
  GlyphCache glyphs;
  EXPECT_FALSE(glyphs.glyph(U'中', 16).missing);
  EXPECT_FALSE(glyphs.glyph(U'A', 16).missing);
  const Glyph& box = glyphs.glyph(0x10FFFD, 16);  // a private-use code point no font has
  ASSERT_TRUE(box.missing);
  const Frame boxed = drawnLine(glyphs, "\xF4\x8F\xBF\xBD");
  const Ink ink = inkOf(boxed, kBlack);
  // The outline of the box: its edges inked, its inside empty.
  EXPECT_EQ(ink.x1 - ink.x0 + 1, box.width);
  EXPECT_EQ(ink.y1 - ink.y0 + 1, box.height);
  EXPECT_EQ(ink.count, 2 * box.width + 2 * box.height - 4);
  EXPECT_EQ(ink.y1, 19);  // sitting on the baseline
  // A real glyph is no box: 中 has ink inside its bounds, in its middle stroke.
  const Ink zhong = inkOf(drawnLine(glyphs, "中"), kBlack);
  ASSERT_GT(zhong.count, 0);
  EXPECT_GT(inkOf(drawnLine(glyphs, "中"), kBlack, (zhong.x0 + zhong.x1) / 2, zhong.y0 + 2, (zhong.x0 + zhong.x1) / 2 + 1,
                  zhong.y1 - 1).count, 0);
  // Broken UTF-8 decodes to U+FFFD, a glyph or a box, and the line goes on.
  EXPECT_GT(inkOf(drawnLine(glyphs, "\xC3(A"), kBlack).count, ink.count);
}

TEST_F(TextTest, BoldThickensAndItalicSlants) {
  GlyphCache glyphs;
  // The mean ink column of a frame row.
  auto meanColumn = [](const Frame& f, int y) {
    double sum = 0;
    int n = 0;
    for (int x = 0; x < f.width; ++x)
      if (at(f, x, y).r > 100) sum += x, ++n;
    return n ? sum / n : -1.0;
  };
  auto draw = [&](TextStyle style) {
    Frame f = blankFrame(32, 32, kBlack);
    Raster raster(f);
    TextPainter(glyphs, raster).drawLine("l", 8, 24, 20, kWhite, style);
    return f;
  };
  const Frame plain = draw({}), bold = draw({true, false}), italic = draw({false, true});
  const Ink stroke = inkOf(plain, kBlack);
  ASSERT_GT(stroke.y1 - stroke.y0, 10);
  const int top = stroke.y0 + 1, bottom = stroke.y1 - 1;
  EXPECT_NEAR(meanColumn(plain, top), meanColumn(plain, bottom), 0.5);
  EXPECT_GE(meanColumn(italic, top) - meanColumn(italic, bottom), 2);
  EXPECT_EQ(inkOf(bold, kBlack).x1, stroke.x1 + 1);
  EXPECT_GT(inkOf(bold, kBlack).count, stroke.count);
}

TEST(RendererFont, WithoutAFontTheRendererSaysSoAndDrawsBoxes) {
  GlyphCache glyphs({"/nonexistent/a.ttf", "/nonexistent/b.ttc"});
  EXPECT_EQ(glyphs.fontPath(), "");
  EXPECT_NE(glyphs.problem().find("no CJK font found"), std::string::npos) << glyphs.problem();
  EXPECT_NE(glyphs.problem().find("/nonexistent/b.ttc"), std::string::npos) << glyphs.problem();
  EXPECT_TRUE(glyphs.glyph(U'A', 16).missing);
  EXPECT_GT(inkOf(drawnLine(glyphs, "AB"), kBlack).count, 0);
  GlyphCache found;
  EXPECT_EQ(found.problem(), "");
  EXPECT_NE(found.fontPath(), "");
}

// -- The GUI's draw list ------------------------------------------------------------

using gui::DrawItem;
using gui::DrawKind;

DrawItem item(DrawKind kind, gui::Rect rect, gui::Rect clip, std::string text = {}, bool on = false) {
  return {kind, std::move(text), rect, Color{}, on, 0, clip};
}

TEST(GuiPainting, ControlsPaintTheirRectanglesInsideTheirClip) {
  const gui::Rect screen{0, 0, 64, 48};
  GlyphCache glyphs;
  struct Case {
    std::string name;
    std::vector<DrawItem> items;
    std::function<Rgba8(int, int)> expected;
  };
  const Rgba8 window = over(GuiStyle::kWindow, kBlack);
  const std::vector<Case> cases{
      {"a window with its edge", {item(DrawKind::Window, {4, 4, 40, 30}, screen)},
       [&](int x, int y) {
         if (!inside(x, y, 4, 4, 40, 30)) return kBlack;
         return inside(x, y, 5, 5, 38, 28) ? window : over(GuiStyle::kWindowEdge, kBlack);
       }},
      {"a box clipped to a scroll view", {item(DrawKind::Box, {0, 10, 64, 30}, {8, 0, 20, 20})},
       [&](int x, int y) { return inside(x, y, 8, 10, 20, 10) ? over(GuiStyle::kBox, kBlack) : kBlack; }},
      {"a box outside its clip", {item(DrawKind::Box, {0, 0, 10, 10}, {20, 20, 10, 10})},
       [&](int, int) { return kBlack; }},
      {"a box of negative size", {item(DrawKind::Box, {30, 30, -10, -10}, screen)}, [&](int, int) { return kBlack; }},
      {"a toggle that is off, no text", {item(DrawKind::Toggle, {10, 10, 20, 20}, screen)},
       [&](int x, int y) {
         // The 14-pixel check, 2 pixels in, centred in the height.
         if (!inside(x, y, 12, 13, 14, 14)) return kBlack;
         return inside(x, y, 13, 14, 12, 12) ? over(GuiStyle::kButton, kBlack) : over(GuiStyle::kButtonEdge, kBlack);
       }},
      {"a toggle that is on", {item(DrawKind::Toggle, {10, 10, 20, 20}, screen, "", true)},
       [&](int x, int y) {
         if (!inside(x, y, 12, 13, 14, 14)) return kBlack;
         if (inside(x, y, 15, 16, 8, 8)) return GuiStyle::kCheckMark;
         return inside(x, y, 13, 14, 12, 12) ? over(GuiStyle::kButton, kBlack) : over(GuiStyle::kButtonEdge, kBlack);
       }},
  };
  for (const Case& c : cases) {
    Frame frame = blankFrame(64, 48, kBlack);
    Raster raster(frame);
    TextPainter text(glyphs, raster);
    GuiPainter(raster, text, glyphs).paint(c.items);
    const auto d = compare(frame, c.expected, 1);
    EXPECT_EQ(d.differing, 0) << c.name << ": " << d;
  }
}

TEST(GuiPainting, WindowTitlesAndButtonCaptionsDrawTheirTextWithoutMarkup) {
  GlyphCache glyphs;
  for (DrawKind kind : {DrawKind::Window, DrawKind::Button}) {
    auto paint = [&](std::string text) {
      Frame frame = blankFrame(96, 48, kBlack);
      Raster raster(frame);
      TextPainter painter(glyphs, raster);
      GuiPainter(raster, painter, glyphs).paint({item(kind, {0, 0, 96, 40}, {0, 0, 96, 48}, std::move(text))});
      return frame;
    };
    const Frame plain = paint("AB"), marked = paint("<color=red>AB</color>");
    int bright = 0;  // white text over the grey controls
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 96; ++x) bright += at(plain, x, y).r > 200;
    EXPECT_GT(bright, 5) << drawKindName(kind);
    const auto d = compare(marked, [&](int x, int y) { return at(plain, x, y); }, 0);
    EXPECT_EQ(d.differing, 0) << drawKindName(kind) << ": " << d;
  }
}

TEST(GuiPainting, LabelsDrawRichTextInsideTheirClipOnly) {
  GlyphCache glyphs;
  Frame frame = blankFrame(96, 48, kBlack);
  Raster raster(frame);
  TextPainter text(glyphs, raster);
  // A long label in a 30-pixel scroll view, and a coloured one below.
  GuiPainter(raster, text, glyphs)
      .paint({item(DrawKind::Label, {0, 0, 400, 20}, {10, 0, 30, 20}, "MMMMMMMMMMMMMMMMMMMMMMMM"),
              item(DrawKind::Label, {0, 24, 96, 20}, {0, 0, 96, 48}, "<color=#ff0000>WW</color><b>W</b>")});
  const Ink clipped = inkOf(frame, kBlack, 0, 0, 96, 20);
  ASSERT_GT(clipped.count, 0);
  EXPECT_GE(clipped.x0, 10);
  EXPECT_LE(clipped.x1, 39);
  // The colour tag: red ink first, white after it.
  const Ink coloured = inkOf(frame, kBlack, 0, 24, 96, 48);
  ASSERT_GT(coloured.count, 0);
  int red = 0, white = 0;
  for (int y = 24; y < 48; ++y)
    for (int x = 0; x < 96; ++x) {
      const Rgba8 p = at(frame, x, y);
      if (p.r > 128 && p.g < 30) ++red;
      if (p.r > 128 && p.g > 128) ++white;
    }
  EXPECT_GT(red, 10);
  EXPECT_GT(white, 5);
}

TEST_F(RendererTest, TheGuiIsDrawnOverTheCanvas) {
  place("A", 0, 0, 64, 32).AddComponent<Image>()->color = {0, 0, 1, 1};
  engine.gui.beginFrame({});
  engine.gui.window(1, {8, 4, 40, 20}, [](int) {}, "");
  engine.gui.endFrame();
  Renderer renderer;
  const Frame& frame = renderer.renderFrame(engine);
  EXPECT_EQ(at(frame, 20, 12), over(GuiStyle::kWindow, kBlue));
  EXPECT_EQ(at(frame, 2, 2), kBlue);
}

}  // namespace
}  // namespace gh::engine::render
