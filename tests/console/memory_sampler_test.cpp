/*
 * Checks how loaded engine objects are sampled, sorted and shown with their memory sizes.
 * TakeSample fetches the objects, orders them, marks repeats and adds up the totals; the window
 * then draws a summary and the largest entries from that stored sample. The first tests call the
 * window directly, with a list of their own, while the others create engine objects and go through
 * the console's tabs. The view does not sample by itself: the button has to be tapped first.
 */
#include "console/RuntimeMemoryInformationWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleScene.h"
#include "platform/Log.h"
#include "platform/engine/ObjectRegistry.h"

namespace {

using gh::engine::gui::DrawItem;
using gh::engine::gui::DrawKind;
using gh::test::ConsoleScene;

// An engine object of a chosen kind, name, type and size.
struct Loaded : gh::engine::EngineObject {
  // Constructing one is enough for a sample taken through the console to find it, so an instance
  // must stay alive until the button has been tapped. The kind decides under which tab it is
  // found; the type is only the text reported for it.
  Loaded(gh::engine::ObjectKind kind, std::string name, std::string type, int64_t size)
      : EngineObject(kind), name_(std::move(name)), type_(std::move(type)), size_(size) {}
  std::string objectName() const override { return name_; }
  std::string typeName() const override { return type_; }
  int64_t memorySize() const override { return size_; }
  std::string name_, type_;
  int64_t size_;
};

// The unit is chosen from the exact size before rounding. 1048575 is still below the MB threshold
// and 1048575 / 1024 = 1023.999 rounds to "1024.00 KB". Negative sizes are below the first
// threshold and stay in bytes.
TEST(MemorySampler, SizeStringsSwitchUnitsAtEachThreshold) {
  const struct {
    int64_t size;
    const char* text;
  } cases[] = {
      {0, "0 Bytes"},
      {1023, "1023 Bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {1073741823, "1024.00 MB"},
      {1073741824, "1.00 GB"},
      {1099511627775, "1024.00 GB"},
      {1099511627776, "1.00 TB"},
      {-5, "-5 Bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(RuntimeMemoryInformationWindow::GetSizeString(c.size), c.text) << c.size;
}

TEST(MemorySampler, SortsLargestFirstThenByTypeAndNameAndMarksRepeats) {
  std::vector<LoadedObject> objects{
      {"a", "Mesh", 100}, {"dup", "Mesh", 50}, {"b", "Mesh", 100}, {"dup", "Mesh", 50}, {"dup", "Mesh", 50},
      {"dup", "Other", 50}, {"same", "Mesh", 7}, {"same", "Mesh", 8},
  };
  // The lambda stands in for the engine's loaded objects and reads the list by reference, so the
  // list has to outlive the window.
  RuntimeMemoryInformationWindow window("Mesh", [&] { return objects; });
  window.TakeSample();
  std::vector<std::string> order;
  std::vector<bool> marks;
  for (const Sample& s : window.m_Samples) {
    order.push_back(s.Name() + "/" + s.Type() + "/" + std::to_string(s.Size()));
    marks.push_back(s.Highlight());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a/Mesh/100", "b/Mesh/100", "dup/Mesh/50", "dup/Mesh/50", "dup/Mesh/50",
                                             "dup/Other/50", "same/Mesh/8", "same/Mesh/7"}));
  // An entry is marked when the one before it has the same name, type and size, so the first of a
  // group stays unmarked. "dup" of type Other and "same" with 7 instead of 8 bytes are not
  // repeats.
  EXPECT_EQ(marks, (std::vector<bool>{false, false, false, true, true, false, false, false}));
  EXPECT_EQ(window.m_SampleSize, 415);
  // Only marked entries count as duplicates: of the three equal ones, two are marked, which gives
  // 2 * 50 = 100 bytes. The total of 415 includes them.
  EXPECT_EQ(window.m_DuplicateSimpleCount, 2);
  EXPECT_EQ(window.m_DuplicateSampleSize, 100);
}

struct SamplerViewTest : ::testing::Test {
  ConsoleScene scene;
  std::vector<std::unique_ptr<Loaded>> loaded;

  // The order is fixed because each tap brings up the buttons the next one needs: the main tab,
  // then the memory page, then the kind. The last frame draws the chosen window.
  void openMemoryTab(const char* tab) {
    scene.expand();
    scene.driver.tap(DrawKind::Button, "Profiler");
    scene.driver.tap(DrawKind::Button, "内存");
    scene.driver.tap(DrawKind::Button, tab);
    scene.driver.frame();
  }
  // Matches only the start of the text, since the summary goes on with a time that changes from
  // run to run. Markup is part of the text and has to be in the prefix.
  std::vector<const DrawItem*> labelsStartingWith(const std::string& prefix) {
    std::vector<const DrawItem*> out;
    for (const DrawItem* l : scene.driver.all(DrawKind::Label))
      if (l->text.starts_with(prefix)) out.push_back(l);
    return out;
  }
};

// A missing sample and a sample without objects are different states: here there is a hint and no
// summary.
TEST_F(SamplerViewTest, BeforeTheFirstSampleOnlyTheButtonAndAHint) {
  openMemoryTab("Mesh");
  EXPECT_NE(scene.driver.find(DrawKind::Label, "<b>Mesh Runtime Memory Information</b>"), nullptr);
  const DrawItem* take = scene.driver.find(DrawKind::Button, "Take Sample for Mesh");
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->rect.height, 30);
  EXPECT_NE(scene.driver.find(DrawKind::Label, "<b>Please take sample for Mesh first.</b>"), nullptr);
  EXPECT_TRUE(labelsStartingWith("<b>Mesh Name").empty());
}

TEST_F(SamplerViewTest, FiveHundredObjectsAreCountedAndThreeHundredListed) {
  // The sizes are all different, so the order is known in advance: mesh499 is the largest and
  // comes first, and no entry is a repeat.
  for (int i = 0; i < 500; ++i)
    loaded.push_back(std::make_unique<Loaded>(gh::engine::ObjectKind::Mesh, "mesh" + std::to_string(i), "Mesh",
                                              1000 + i));
  openMemoryTab("Mesh");
  scene.driver.tap(DrawKind::Button, "Take Sample for Mesh");
  scene.driver.frame();
  // The window just adds "s" to the kind's name, so "Meshs" is the expected text.
  const auto summary = labelsStartingWith("<b>500 Meshs (");
  ASSERT_EQ(summary.size(), 1u);
  // 500 * 1000 + 0 + ... + 499 bytes
  EXPECT_TRUE(summary[0]->text.starts_with("<b>500 Meshs (" +
                                           RuntimeMemoryInformationWindow::GetSizeString(624750) + ") obtained at "))
      << summary[0]->text;
  EXPECT_TRUE(summary[0]->text.ends_with(".</b>"));
  EXPECT_EQ(summary[0]->text.find("duplicated"), std::string::npos);
  EXPECT_NE(scene.driver.find(DrawKind::Label, "<b>Mesh Name</b>"), nullptr);
  EXPECT_EQ(scene.driver.find(DrawKind::Label, "<b>Type</b>")->rect.width, 240);
  EXPECT_EQ(scene.driver.find(DrawKind::Label, "<b>Size</b>")->rect.width, 80);
  EXPECT_NE(scene.driver.find(DrawKind::Label, "mesh499"), nullptr) << "the largest is at the top";

  // Scrolled to the end, the last row is the 300th largest.
  const DrawItem& view = *scene.driver.all(DrawKind::ScrollView).back();
  const float x = view.rect.x + 100, y = view.rect.y + 300;
  // Drags much further than the list is long, which leaves the view at its end whatever the row
  // height.
  scene.driver.press(x, y, gh::engine::PointerEvent::Type::Down);
  scene.driver.press(x, y - 1e6f, gh::engine::PointerEvent::Type::Move);
  scene.driver.press(x, y - 1e6f, gh::engine::PointerEvent::Type::Up);
  scene.driver.frame();
  scene.driver.frame();
  const auto names = labelsStartingWith("mesh");
  ASSERT_FALSE(names.empty());
  // The list stops after 300 rows counted from mesh499, so the last is mesh(499 - 299) = mesh200.
  // The summary above still counts all 500.
  EXPECT_EQ(names.back()->text, "mesh200");
  EXPECT_EQ(scene.driver.find(DrawKind::Label, "mesh199"), nullptr);
}

TEST_F(SamplerViewTest, RepeatedObjectsAreYellowAndSummedAsDuplicates) {
  for (int i = 0; i < 3; ++i)
    loaded.push_back(std::make_unique<Loaded>(gh::engine::ObjectKind::Material, "skin", "Material", 2048));
  loaded.push_back(std::make_unique<Loaded>(gh::engine::ObjectKind::Material, "skin", "Material", 4096));
  openMemoryTab("Material");
  scene.driver.tap(DrawKind::Button, "Take Sample for Material");
  scene.driver.frame();
  const auto summary = labelsStartingWith("<b>4 Materials (10.00 KB) obtained at ");
  // 3 * 2048 + 4096 = 10240 bytes are 10.00 KB, and the two marked entries make 4096 bytes, or
  // 4.00 KB. The larger "skin" differs in size, so it is no repeat.
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_TRUE(summary[0]->text.ends_with(", while 2 Materials (4.00 KB) might be duplicated.</b>")) << summary[0]->text;
  EXPECT_EQ(labelsStartingWith("<color=yellow>skin</color>").size(), 2u);
  EXPECT_EQ(labelsStartingWith("<color=yellow>Material</color>").size(), 2u);
  EXPECT_EQ(labelsStartingWith("<color=yellow>2.00 KB</color>").size(), 2u);
  EXPECT_EQ(labelsStartingWith("skin").size(), 2u) << "the larger one and the first of the three";
  // The yellow comes from the markup inside the text, so the label's own drawing colour stays
  // white.
  EXPECT_EQ(scene.driver.find(DrawKind::Label, "<color=yellow>skin</color>")->color, console_colors::white);
}

TEST_F(SamplerViewTest, AKindWithNoObjectsShowsAnEmptySummary) {
  openMemoryTab("Font");
  scene.driver.tap(DrawKind::Button, "Take Sample for Font");
  scene.driver.frame();
  const auto summary = labelsStartingWith("<b>0 Fonts (0 Bytes) obtained at ");
  ASSERT_EQ(summary.size(), 1u);
  // "yyyy-MM-dd HH:mm:ss"
  const std::string stamp = summary[0]->text.substr(std::string("<b>0 Fonts (0 Bytes) obtained at ").size(), 19);
  EXPECT_EQ(stamp.size(), 19u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[10], ' ');
  EXPECT_EQ(stamp[16], ':');
  EXPECT_TRUE(labelsStartingWith("<b>Font Name").empty());
  // The sample stays across tab switches.
  scene.driver.tap(DrawKind::Button, "Mesh");
  scene.driver.tap(DrawKind::Button, "Font");
  scene.driver.frame();
  EXPECT_EQ(labelsStartingWith("<b>0 Fonts (0 Bytes) obtained at ").size(), 1u);
}

}  // namespace
