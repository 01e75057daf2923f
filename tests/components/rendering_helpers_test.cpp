// The rendering helpers on a real engine: RawGraphic's quad and what reaches
// its canvas renderer, BurnToFadeOut's "_Cutoff" rule, Rotate's unwrapped
// angle, and CommonInterface's greyscale switch, byte copy and uv setter.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "components/BurnToFadeOut.h"
#include "components/CommonInterface.h"
#include "components/RawGraphic.h"
#include "components/Rotate.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GrayscaleEffect.h"
#include "platform/engine/Ui.h"

namespace {

using gh::engine::Vector2;
using gh::engine::Vector3;

class RenderingHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override { gh::Log::setSink(nullptr); }
  void TearDown() override { gh::Log::resetSink(); }
  gh::engine::Engine engine;
};

TEST_F(RenderingHelpersTest, AFreshRawGraphicShowsAWhiteUnitQuad) {
  auto graphic = engine.createObject("Canvas/Quad").AddComponent<gh::RawGraphic>();
  const auto& renderer = graphic->canvasRenderer();
  ASSERT_TRUE(renderer);
  EXPECT_EQ(renderer, graphic->gameObject().GetComponent<gh::engine::CanvasRenderer>());
  ASSERT_TRUE(renderer->geometry());
  const auto& g = *renderer->geometry();
  EXPECT_EQ(g.vertices, (std::vector<Vector3>{{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}}));
  EXPECT_EQ(g.uv, (std::vector<Vector2>{{0, 0}, {1, 1}, {1, 0}, {0, 1}}));
  EXPECT_EQ(g.triangles, (std::vector<int32_t>{0, 1, 2, 1, 0, 3}));
  EXPECT_EQ(renderer->texture(), gh::engine::Texture2D::whiteTexture());
  EXPECT_EQ(graphic->mainTexture(), gh::engine::Texture2D::whiteTexture());
  auto picture = std::make_shared<gh::engine::Texture2D>(8, 8, gh::engine::Texture2D::kRGBA32, false);
  graphic->texture = picture;
  EXPECT_EQ(graphic->mainTexture(), picture);
  graphic->UpdateMesh();
  EXPECT_EQ(renderer->texture(), picture);
}

TEST_F(RenderingHelpersTest, UpdateMeshCopiesUvButNeverTheVertices) {
  auto graphic = engine.createObject("Canvas/Quad").AddComponent<gh::RawGraphic>();
  graphic->vertices[0] = {-5, -5, 0};
  graphic->uv = {{0, 0}, {0.5f, 0.5f}, {0.5f, 0}, {0, 0.5f}};
  graphic->UpdateMesh();
  const auto& g = *graphic->canvasRenderer()->geometry();
  EXPECT_EQ(g.vertices[0], (Vector3{-0.5f, -0.5f, 0})) << "vertices reach the mesh only on creation";
  EXPECT_EQ(g.uv[1], (Vector2{0.5f, 0.5f}));
}

TEST_F(RenderingHelpersTest, RebuildHandsOverOnlyInThePreRenderPhaseOfAVisibleRenderer) {
  struct Case {
    int32_t phase;
    bool cull;
    bool handedOver;
  };
  const Case cases[] = {{3, false, true}, {3, true, false}, {0, false, false}, {2, false, false}, {4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("phase " + std::to_string(c.phase) + (c.cull ? ", culled" : ""));
    auto graphic = engine.createObject("Canvas/Quad" + std::to_string(c.phase) + (c.cull ? "c" : ""))
                       .AddComponent<gh::RawGraphic>();
    graphic->canvasRenderer()->cull = c.cull;
    graphic->uv[2] = {0.25f, 0.75f};
    graphic->Rebuild(c.phase);
    const Vector2 expected = c.handedOver ? Vector2{0.25f, 0.75f} : Vector2{1, 0};
    EXPECT_EQ(graphic->canvasRenderer()->geometry()->uv[2], expected);
  }
}

TEST_F(RenderingHelpersTest, UpdateMeshWithoutAMeshFails) {
  auto graphic = engine.createObject("Canvas/Quad").AddComponent<gh::RawGraphic>();
  graphic->mesh = nullptr;
  EXPECT_THROW(graphic->UpdateMesh(), std::logic_error);
}

TEST_F(RenderingHelpersTest, BurnToFadeOutAppliesTheCutoffOnceItChanges) {
  auto& object = engine.createObject("Canvas/Burn");
  auto image = object.AddComponent<gh::engine::Image>();
  image->material = std::make_shared<gh::engine::Material>(gh::engine::Shader::Find("Custom/Dissolve"));
  auto burn = object.AddComponent<gh::BurnToFadeOut>();
  EXPECT_EQ(burn->material, image->material);
  EXPECT_EQ(burn->_alphaCutoff, -1.0f);
  EXPECT_FALSE(image->material->HasProperty("_Cutoff"));
  engine.step(0.016);
  EXPECT_TRUE(image->material->HasProperty("_Cutoff")) << "alphaCutoff 0 differs from the start value -1";
  EXPECT_EQ(image->material->GetFloat("_Cutoff"), 0.0f);
  // A value set on the material from elsewhere stays until alphaCutoff changes.
  image->material->SetFloat("_Cutoff", 0.9f);
  engine.step(0.016);
  EXPECT_EQ(image->material->GetFloat("_Cutoff"), 0.9f);
  burn->alphaCutoff = 0.4f;
  engine.step(0.016);
  EXPECT_EQ(image->material->GetFloat("_Cutoff"), 0.4f);
  EXPECT_EQ(burn->_alphaCutoff, 0.4f);
}

TEST_F(RenderingHelpersTest, BurnToFadeOutWithoutAnImageFailsAtCreationAndThenDoesNothing) {
  gh::LogCapture log;
  auto burn = engine.createObject("Canvas/Plain").AddComponent<gh::BurnToFadeOut>();
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].type, gh::LogType::Exception);
  EXPECT_NE(log.entries()[0].message.find("no Image on 'Canvas/Plain'"), std::string::npos) << log.entries()[0].message;
  engine.step(0.016);
  engine.step(0.016);
  EXPECT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(burn->material, nullptr);
}

TEST_F(RenderingHelpersTest, RotateTurnsAHundredDegreesASecondWithoutWrapping) {
  auto& object = engine.createObject("Spinner");
  object.transform().setEulerAngles({10, 20, 30});
  auto rotate = object.AddComponent<gh::Rotate>();
  engine.step(0.5);  // start, then the first frame tick
  EXPECT_NEAR(rotate->angle.x, 10, 1e-3);
  EXPECT_NEAR(rotate->angle.y, 70, 1e-3);
  EXPECT_NEAR(rotate->angle.z, 30, 1e-3);
  for (int i = 0; i < 9; ++i) engine.step(0.5);
  EXPECT_NEAR(rotate->angle.y, 520, 1e-2) << "the angle is never wrapped";
  const Vector3 shown = object.transform().eulerAngles();
  EXPECT_NEAR(shown.y, 160, 1e-2) << "the object shows the same orientation";
}

TEST_F(RenderingHelpersTest, CameraGraySwitchesTheEffectAndNeedsOne) {
  auto& object = engine.createObject("Main Camera");
  auto camera = object.AddComponent<gh::engine::Camera>();
  auto effect = object.AddComponent<gh::engine::GrayscaleEffect>();
  gh::CommonInterface::cameraGray(*camera, false);
  EXPECT_FALSE(effect->enabled());
  gh::CommonInterface::cameraGray(*camera, true);
  EXPECT_TRUE(effect->enabled());
  auto plain = engine.createObject("UI Camera").AddComponent<gh::engine::Camera>();
  try {
    gh::CommonInterface::cameraGray(*plain, true);
    ADD_FAILURE() << "a camera without the effect was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("'UI Camera' has no GrayscaleEffect"), std::string::npos) << e.what();
  }
}

// A script table held in C++: the entries written, by index.
class Table final : public gh::ScriptTable {
 public:
  void rawSetInt(int32_t index, double value) override { entries[index] = value; }
  void rawSetBytes(int32_t first, const uint8_t* data, size_t count) override {
    for (size_t i = 0; i < count; ++i) entries[first + static_cast<int32_t>(i)] = data[i];
  }
  std::map<int32_t, double> entries;
};

TEST(CommonInterface, SetTableWritesTheFirstLenBytes) {
  struct Case {
    const char* what;
    gh::Bytes bytes;
    int32_t len;
    std::map<int32_t, double> written;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"len 0", {7, 8}, 0, {{4, -1}}, false},
      {"a negative len", {7, 8}, -3, {{4, -1}}, false},
      {"len 3 of 4 bytes", {7, 8, 9, 10}, 3, {{1, 7}, {2, 8}, {3, 9}, {4, -1}}, false},
      {"255 stays 255", {255, 0, 128}, 3, {{1, 255}, {2, 0}, {3, 128}, {4, -1}}, false},
      {"len past the array", {1, 2}, 5, {{1, 1}, {2, 2}, {4, -1}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table table;
    table.entries[4] = -1;  // untouched unless written
    const auto bytes = gh::makeByteArray(c.bytes);
    if (c.fails) {
      EXPECT_THROW(gh::CommonInterface::setTable(table, bytes, c.len), std::out_of_range);
    } else {
      gh::CommonInterface::setTable(table, bytes, c.len);
    }
    EXPECT_EQ(table.entries, c.written);
  }
  Table table;
  EXPECT_THROW(gh::CommonInterface::setTable(table, nullptr, 1), std::out_of_range);
  gh::CommonInterface::setTable(table, nullptr, 0);
  EXPECT_TRUE(table.entries.empty());
}

TEST(CommonInterface, SetUvReadsFourEntriesOrChangesNothing) {
  gh::engine::Mesh mesh;
  mesh.setVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  gh::CommonInterface::setUV(mesh, [](int32_t i) { return Vector2{static_cast<float>(i), 0}; });
  EXPECT_EQ(mesh.uv(), (std::vector<Vector2>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(gh::CommonInterface::temp, (Vector2{4, 0}));
  EXPECT_THROW(gh::CommonInterface::setUV(mesh,
                                          [](int32_t i) {
                                            if (i == 3) throw std::invalid_argument("entry 3 is nil");
                                            return Vector2{9, 9};
                                          }),
               std::invalid_argument);
  EXPECT_EQ(mesh.uv()[0], (Vector2{1, 0})) << "a failed read leaves the mesh as it was";
}

}  // namespace
