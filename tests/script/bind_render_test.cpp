// Rendering helpers from scripts: meshes as checked Lua lists and a
// RawGraphic made by a script.
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "components/RawGraphic.h"
#include "platform/engine/Engine.h"

namespace {

class RenderBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  gh::engine::Engine engine;
};

TEST_F(RenderBindTest, MeshArraysAreCheckedLists) {
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      {"Mesh.New().vertices = {Vector3.New(0, 0, 0), 5}", "entry 2 must be a Vector3, got number"},
      {"local m = Mesh.New() m.vertices = {Vector3.New(0, 0, 0)} m.triangles = {0, 0}", "not whole triangles"},
      {"Mesh.New().uv = {Vector2.New(0, 0)}", "1 texture coordinates for 0 vertices"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string error = errorOf(c.code);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(RenderBindTest, ARawGraphicMadeByAScript) {
  run(R"(
    g = GameObject.New('Quad'):AddComponent(typeof(RawGraphic))
    r1 = #g.vertices .. ',' .. g.vertices[2].x .. ',' .. #g.mesh.triangles .. ',' .. g.mainTexture.name
    local uv = g.uv
    uv[2] = Vector2.New(0.5, 0.5)
    g.uv = uv
    g:UpdateMesh()
    local t = Texture2D.New(2, 2)
    t.name = 'pic'
    g.texture = t
    g:Rebuild(3)
    r2 = g.mesh.uv[2].x .. ',' .. g.mainTexture.name
  )");
  EXPECT_EQ(global("r1"), "4,0.5,6,white");
  EXPECT_EQ(global("r2"), "0.5,pic");
  auto graphic = engine.find("Quad")->GetComponent<gh::RawGraphic>();
  ASSERT_TRUE(graphic);
  EXPECT_EQ(graphic->canvasRenderer()->texture()->name, "pic");
  EXPECT_EQ(graphic->canvasRenderer()->geometry()->uv[1], (gh::engine::Vector2{0.5f, 0.5f}));
}

}  // namespace
