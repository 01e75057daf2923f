// Screen rectangles of UI elements under a canvas of the engine's screen size.
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/Engine.h"
#include "platform/engine/RectTransform.h"

namespace {

using namespace gh::engine;

// Every test starts with an 800x600 screen and a bare canvas. Screen rectangles count y upwards
// from the bottom-left corner, so an element at the top has a large y.
struct Layout : ::testing::Test {
  Engine engine;
  GameObject& canvas = engine.createObject("Canvas");
  void SetUp() override {
    engine.screen.width = 800;
    engine.screen.height = 600;
    canvas.AddComponent<Canvas>();
  }
};

// A missing rectangle ends only this helper, before the dereferences below, and the calling test
// goes on. The float comparison allows for rounding in the anchor and scale arithmetic.
void expectRect(const std::optional<Rect>& got, const Rect& want, const std::string& what) {
  ASSERT_TRUE(got.has_value()) << what;
  EXPECT_FLOAT_EQ(got->x, want.x) << what;
  EXPECT_FLOAT_EQ(got->y, want.y) << what;
  EXPECT_FLOAT_EQ(got->width, want.width) << what;
  EXPECT_FLOAT_EQ(got->height, want.height) << what;
}

TEST_F(Layout, ElementUnderTheCanvas) {
  struct Case {
    const char* name;
    std::function<void(RectTransform&, Transform&)> set;
    Rect screen;
  };
  // An element's size is the span between its anchors plus sizeDelta, and its pivot is placed
  // relative to the anchors. By default both sit at the centre, so 100x100 starts at (800 - 100) /
  // 2 = 350 and (600 - 100) / 2 = 250. A negative scale still yields a positive width and height.
  const Case cases[] = {
      {"defaults: centred 100x100", [](RectTransform&, Transform&) {}, {350, 250, 100, 100}},
      {"stretched over the canvas",
       [](RectTransform& r, Transform&) {
         r.anchorMin = {0, 0};
         r.anchorMax = {1, 1};
         r.sizeDelta = {0, 0};
       },
       {0, 0, 800, 600}},
      {"stretched with 10 px margins",
       [](RectTransform& r, Transform&) {
         r.anchorMin = {0, 0};
         r.anchorMax = {1, 1};
         // 800 - 20 = 780 and 600 - 20 = 580; the centred pivot splits the difference into 10 px
         // on each side.
         r.sizeDelta = {-20, -20};
       },
       {10, 10, 780, 580}},
      {"bottom-left anchor and pivot, moved",
       [](RectTransform& r, Transform&) {
         r.anchorMin = r.anchorMax = r.pivot = {0, 0};
         r.anchoredPosition = {10, 20};
         r.sizeDelta = {30, 40};
       },
       {10, 20, 30, 40}},
      {"top-right anchor and pivot, moved in",
       [](RectTransform& r, Transform&) {
         r.anchorMin = r.anchorMax = r.pivot = {1, 1};
         r.anchoredPosition = {-5, -5};
         // The top-right corner lies at (795, 595), so the rectangle starts 50 px before it, at
         // (745, 545).
         r.sizeDelta = {50, 50};
       },
       {745, 545, 50, 50}},
      {"horizontal band at the top",
       [](RectTransform& r, Transform&) {
         r.anchorMin = {0, 1};
         r.anchorMax = {1, 1};
         r.pivot = {0.5f, 1};
         // With the anchors at full width the 0 adds nothing, and the pivot at the top edge makes
         // the band hang down from 600 to 520.
         r.sizeDelta = {0, 80};
       },
       {0, 520, 800, 80}},
      {"scaled 2x about a centred pivot", [](RectTransform&, Transform& t) { t.setLocalScale({2, 2, 1}); },
       {300, 200, 200, 200}},
      {"mirrored by a negative scale", [](RectTransform&, Transform& t) { t.setLocalScale({-1, 1, 1}); },
       {350, 250, 100, 100}},
      {"position and rotation of the transform do not move it",
       [](RectTransform&, Transform& t) {
         t.setLocalPosition({300, 300, 0});
         t.setLocalEulerAngles({0, 0, 45});
       },
       {350, 250, 100, 100}},
  };
  for (const Case& c : cases) {
    // The name becomes part of a path, so a slash in a case name would put the element below
    // another object.
    GameObject& element = engine.createObject(std::string("Canvas/") + c.name);
    auto rt = element.AddComponent<RectTransform>();
    c.set(*rt, element.transform());
    expectRect(rt->screenRect(), c.screen, c.name);
  }
}

TEST_F(Layout, NestingScaleAndObjectsWithoutLayout) {
  GameObject& panel = engine.createObject("Canvas/Panel");
  auto p = panel.AddComponent<RectTransform>();
  p->anchorMin = p->anchorMax = p->pivot = {0, 0};
  p->anchoredPosition = {10, 20};
  p->sizeDelta = {30, 40};
  // The pivot is the bottom-left corner, so scaling doubles 30x40 to 60x80 while the corner stays
  // at (10, 20).
  panel.transform().setLocalScale({2, 2, 1});
  // A plain object between covers the panel; its child lays out in the panel.
  GameObject& group = engine.createObject("Canvas/Panel/Group");
  auto dot = engine.createObject("Canvas/Panel/Group/Dot").AddComponent<RectTransform>();
  dot->sizeDelta = {10, 10};

  expectRect(p->screenRect(), {10, 20, 60, 80}, "panel scaled about its corner");
  expectRect(screenRectOf(group), {10, 20, 60, 80}, "plain object");
  // The panel's centre on screen is (10 + 30, 20 + 40) = (40, 60). The dot inherits the scale and
  // becomes 20x20, so it starts at (30, 50).
  expectRect(dot->screenRect(), {30, 50, 20, 20}, "dot centred in the panel, scaled with it");
  expectRect(screenRectOf(canvas), {0, 0, 800, 600}, "canvas");
  const Rect local = dot->rect();
  // The local rectangle is measured from the pivot and ignores scale, so it keeps the plain 10x10.
  EXPECT_EQ(local, (Rect{-5, -5, 10, 10}));
  EXPECT_EQ(canvas.AddComponent<RectTransform>()->rect(), (Rect{-400, -300, 800, 600}));
}

TEST_F(Layout, NoCanvasNoScreenRectangle) {
  auto loose = engine.createObject("Loose/Child").AddComponent<RectTransform>();
  loose->anchorMin = {0, 0};
  loose->anchorMax = {1, 1};
  EXPECT_FALSE(loose->screenRect().has_value());
  // The local rectangle needs no canvas. The parent has no layout and adds no size to the
  // stretched anchors, which leaves the default 100x100 around the pivot.
  EXPECT_EQ(loose->rect(), (Rect{-50, -50, 100, 100}));
  // A canvas below the topmost one is laid out like any element.
  auto inner = engine.createObject("Canvas/Inner").AddComponent<RectTransform>();
  inner->gameObject().AddComponent<Canvas>();
  expectRect(inner->screenRect(), {350, 250, 100, 100}, "nested canvas");
}

}  // namespace
