// Meshes, materials and canvas renderers: the consistency the mesh keeps
// between its arrays, parameters that were never set, and the renderer
// drawing what was handed over rather than what the mesh holds now.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/CanvasRenderer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Material.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Ui.h"

namespace {

using gh::engine::Mesh;
using gh::engine::Vector2;
using gh::engine::Vector3;

// Builds a unit square from two triangles sharing the edge 0-2. The vertices go in first because
// coordinates and indices are checked against their count.
Mesh quad() {
  Mesh m;
  m.setVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  m.setUv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  m.setTriangles({0, 1, 2, 0, 2, 3});
  return m;
}

TEST(Mesh, RefusesArraysThatDoNotFitTogether) {
  struct Case {
    const char* what;
    std::function<void(Mesh&)> change;
    const char* message;
  };
  // Each change breaks one rule against the quad's 4 vertices. The highest valid index is 3, so
  // {0, 1, 4} fails on the 4 at position 2. Cutting the vertices to 3 fails from the other side,
  // since the existing triangles still use vertex 3.
  const std::vector<Case> cases = {
      {"uv of another count", [](Mesh& m) { m.setUv({{0, 0}}); }, "1 texture coordinates for 4 vertices"},
      {"a broken triangle", [](Mesh& m) { m.setTriangles({0, 1}); }, "not whole triangles"},
      {"an index past the vertices", [](Mesh& m) { m.setTriangles({0, 1, 4}); }, "index 4 at 2 is outside"},
      {"a negative index", [](Mesh& m) { m.setTriangles({0, -1, 2}); }, "index -1"},
      {"too few vertices for the triangles", [](Mesh& m) { m.setVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}); },
       "the triangles refer to vertex 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh m = quad();
    try {
      c.change(m);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // A refused change must leave all three arrays as they were, so the check has to come before
    // the assignment.
    EXPECT_EQ(m.vertices().size(), 4u);
    EXPECT_EQ(m.uv().size(), 4u);
    EXPECT_EQ(m.triangles(), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
  }
  Mesh m = quad();
  // Going from 4 to 5 vertices keeps every index valid, so it is accepted. The 4 old coordinates
  // no longer match and are dropped rather than refused.
  m.setVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}});
  EXPECT_TRUE(m.uv().empty()) << "coordinates of the old count go with a new vertex count";
  m.Clear();
  EXPECT_TRUE(m.vertices().empty() && m.triangles().empty());
}

TEST(Material, ParametersStartAtZeroAndKeepTheirValues) {
  gh::engine::Material m(gh::engine::Shader::Find("Custom/Dissolve"));
  // Compares pointers: looking up the same name twice gives the same shader object.
  EXPECT_EQ(m.shader(), gh::engine::Shader::Find("Custom/Dissolve"));
  EXPECT_EQ(m.shader()->name, "Custom/Dissolve");
  EXPECT_FALSE(m.HasProperty("_Cutoff"));
  // Reading a parameter that was never set gives zero instead of failing. For a colour that
  // includes alpha.
  EXPECT_EQ(m.GetFloat("_Cutoff"), 0.0f);
  EXPECT_EQ(m.GetColor("_Tint"), (gh::engine::Color{0, 0, 0, 0}));
  m.SetFloat("_Cutoff", 0.25f);
  m.SetColor("_Tint", {1, 0, 0, 1});
  // setColor writes the parameter "_Color" and leaves "_Tint" alone, as the checks below show.
  m.setColor({0, 1, 0, 1});
  EXPECT_TRUE(m.HasProperty("_Cutoff"));
  EXPECT_EQ(m.GetFloat("_Cutoff"), 0.25f);
  EXPECT_EQ(m.GetColor("_Tint"), (gh::engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(m.GetColor("_Color"), (gh::engine::Color{0, 1, 0, 1}));
  gh::engine::Material copy(m);
  m.SetFloat("_Cutoff", 1);
  EXPECT_EQ(copy.GetFloat("_Cutoff"), 0.25f) << "a copy has its own parameters";
  EXPECT_THROW(gh::engine::Material(nullptr), std::invalid_argument);
}

TEST(Material, ImagesShareTheDefaultUiMaterialUntilGivenTheirOwn) {
  gh::engine::Engine engine;
  auto a = engine.createObject("Canvas/A").AddComponent<gh::engine::Image>();
  auto b = engine.createObject("Canvas/B").AddComponent<gh::engine::Image>();
  // Both images hold the very same material object, so a parameter set through one would show in
  // the other.
  EXPECT_EQ(a->material, b->material);
  EXPECT_EQ(a->material->shader()->name, "UI/Default");
}

TEST(CanvasRenderer, DrawsWhatWasHandedOver) {
  gh::engine::Engine engine;
  auto renderer = engine.createObject("Canvas/Quad").AddComponent<gh::engine::CanvasRenderer>();
  EXPECT_FALSE(renderer->geometry());
  Mesh m = quad();
  // The renderer takes a snapshot of the arrays here. Changing the mesh afterwards has no effect
  // until SetMesh is called again.
  renderer->SetMesh(m);
  renderer->SetTexture(gh::engine::Texture2D::whiteTexture());
  m.setUv({{9, 9}, {9, 9}, {9, 9}, {9, 9}});
  ASSERT_TRUE(renderer->geometry());
  EXPECT_EQ(renderer->geometry()->uv[0], (Vector2{0, 0})) << "a later change to the mesh is not drawn";
  EXPECT_EQ(renderer->geometry()->triangles.size(), 6u);
  renderer->SetMesh(m);
  EXPECT_EQ(renderer->geometry()->uv[0], (Vector2{9, 9}));
  // Clearing drops the texture as well as the geometry.
  renderer->Clear();
  EXPECT_FALSE(renderer->geometry());
  EXPECT_EQ(renderer->texture(), nullptr);
}

TEST(Texture2D, WhiteTextureIsWhite) {
  const auto& white = gh::engine::Texture2D::whiteTexture();
  // Repeated calls hand out one shared texture rather than making a new one.
  EXPECT_EQ(white, gh::engine::Texture2D::whiteTexture());
  const auto pixel = white->GetPixel(3, 0);
  EXPECT_EQ(pixel, (std::array<float, 4>{1, 1, 1, 1}));
}

}  // namespace
