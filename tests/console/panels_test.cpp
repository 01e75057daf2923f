/*
 * Checks the text that the console's information and profiler panels show. The formatting helpers
 * are called directly with chosen values; the panels are opened through the console's tabs and
 * read back from the draw items. The system facts come from a small tree of proc files in a
 * temporary directory, so the expected values do not depend on the machine running the tests.
 */
#include "console/InformationWindows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "console/ConsoleScene.h"
#include "platform/Log.h"
#include "support/TempDir.h"

namespace {

using gh::engine::gui::DrawItem;
using gh::engine::gui::DrawKind;
using gh::test::ConsoleScene;
using Base = ScrollableDebuggerWindowBase;
namespace colors = console_colors;

// Lists are joined with "; " between entries only, so an empty list gives an empty string. A
// shader level holds the version without its point, so 45 becomes "4.5". Memory is divided by 1024
// * 1024: 1572864 gives 1.500 MB.
TEST(PanelText, HelpersFormatAsTheConsoleShowsThem) {
  const struct {
    std::string got, expected;
  } cases[] = {
      {Base::GetBatteryLevelString(-1), "Unavailable"},
      {Base::GetBatteryLevelString(0.5f), "50%"},
      {Base::GetBatteryLevelString(1), "100%"},
      {Base::GetSleepTimeoutDescription(-2), "System Setting"},
      {Base::GetSleepTimeoutDescription(-1), "Never Sleep"},
      {Base::GetSleepTimeoutDescription(30), "30"},
      {Base::GetShaderLevelString(30), "Shader Model 3.0"},
      {Base::GetShaderLevelString(45), "Shader Model 4.5"},
      {Base::GetResolutionString({1280, 720, 60}), "1280 x 720 @ 60Hz"},
      {Base::GetResolutionsString({{800, 600, 60}, {1920, 1080, 144}}), "800 x 600 @ 60Hz; 1920 x 1080 @ 144Hz"},
      {Base::GetResolutionsString({}), ""},
      {Base::GetTouchesString({}), ""},
      {Base::GetTouchString({{1, 2}, {0.5f, -0.25f}, {1, 2}, 1, "Moved"}),
       "(1.00, 2.00), (0.50, -0.25), (1.00, 2.00), 1.00, Moved"},
      {Base::GetTouchesString({{{1, 2}, {}, {}, 0, "Began"}, {{3, 4}, {}, {}, 0, "Ended"}}),
       "(1.00, 2.00), (0.00, 0.00), (0.00, 0.00), 0.00, Began; (3.00, 4.00), (0.00, 0.00), (0.00, 0.00), 0.00, Ended"},
      {ProfilerInformationWindow::GetMemoryString(1572864), "1.500 MB"},
      {ProfilerInformationWindow::GetMemoryString(0), "0.000 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// root has to be declared before scene, because scene's initializer calls facts(), which writes
// its files into root.
struct PanelsTest : ::testing::Test {
  gh::test::TempDir root;
  ConsoleScene scene{facts()};

  ConsoleFacts facts() {
    // A machine of known facts, with no battery.
    std::filesystem::create_directories(root.path() / "proc");
    // One processor entry gives the count 1, and the panel shows 2400.123 without its fraction, as
    // "2400 MHz".
    std::ofstream(root / "proc/cpuinfo") << "processor\t: 0\nmodel name\t: Test CPU\ncpu MHz\t\t: 2400.123\n";
    // 16384000 kB / 1024 = 16000, the number of MB that the panels show.
    std::ofstream(root / "proc/meminfo") << "MemTotal:       16384000 kB\n";
    std::filesystem::create_directories(root.path() / "proc/self");
    // VmRSS is what the profiler panel shows as used heap: 3072 kB / 1024 = 3.000 MB.
    std::ofstream(root / "proc/self/status") << "Name:\tgamehost\nVmRSS:\t    3072 kB\n";
    ConsoleFacts f;
    f.device = gh::engine::DeviceFacts(root.path());
    return f;
  }
  // The value drawn right of `title`, checking the title's width and colour.
  std::string value(const std::string& title, const gh::engine::Color& color) {
    const auto& items = scene.driver.items();
    // A row draws its title and then its value, so the value is the next item. The bound i + 1
    // keeps that access in range and also copes with an empty list. If a title occurs twice, the
    // first one is used.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
      if (items[i].kind != DrawKind::Label || items[i].text != title) continue;
      EXPECT_EQ(items[i].rect.width, 240) << title;
      EXPECT_EQ(items[i].color, color) << title;
      return items[i + 1].text;
    }
    // Reports the missing title and returns an empty text, so the caller's comparison fails as
    // well but the test goes on.
    ADD_FAILURE() << "no row " << title;
    return {};
  }
  // Without a panel name, the panel that the tab shows by default stays open.
  void open(const char* tab, const char* panel = nullptr) {
    scene.expand();
    scene.driver.tap(DrawKind::Button, tab);
    if (panel) scene.driver.tap(DrawKind::Button, panel);
    scene.driver.frame();
  }
};

TEST_F(PanelsTest, SystemPanelReadsTheMachineInTheGreyTheTabRowLeft) {
  open("Information");
  EXPECT_NE(scene.driver.find(DrawKind::Label, "<b>System Information</b>"), nullptr);
  EXPECT_EQ(value("Processor Type:", colors::grey), "Test CPU");
  EXPECT_EQ(value("Processor Count:", colors::grey), "1");
  EXPECT_EQ(value("Processor Frequency:", colors::grey), "2400 MHz");
  EXPECT_EQ(value("Memory Size:", colors::grey), "16000 MB");
  // The tree has no battery files, so the status is "Unknown" and the level takes the
  // "Unavailable" text that the helper gives for -1.
  EXPECT_EQ(value("Battery Status:", colors::grey), "Unknown");
  EXPECT_EQ(value("Battery Level:", colors::grey), "Unavailable");
  EXPECT_EQ(value("Supports Vibration:", colors::grey), "False");
  EXPECT_EQ(scene.driver.all(DrawKind::Box).size(), 1u);
}

TEST_F(PanelsTest, EachInformationTabShowsItsPanel) {
  open("Information");
  const struct {
    const char* tab;
    const char* title;
    const char* row;
    const char* expected;  // null: only that the row exists
  } cases[] = {
      {"Environmen", "<b>系统属性</b>", "系统内存：", "16000MB"},
      {"Environmen", "<b>系统属性</b>", "项目ID:", nullptr},
      {"screen", "<b>屏幕信息</b>", "宽", "1280 px "},
      {"screen", "<b>屏幕信息</b>", "支持分辨率", "1280 x 720 @ 60Hz"},
      {"Graphic", "<b>设备信息</b>", "Shader Level:", "Shader Model 0.0"},
      {"Input", "<b>输入设备信息</b>", "Mouse Present:", "True"},
      {"Input", "<b>输入设备信息</b>", "Mouse Position:", nullptr},
  };
  // The console stays open between cases, so each tap also shows that one panel replaces another.
  // Two cases in a row may use the same tab, which is simply tapped again.
  for (const auto& c : cases) {
    scene.driver.tap(DrawKind::Button, c.tab);
    scene.driver.frame();
    EXPECT_NE(scene.driver.find(DrawKind::Label, c.title), nullptr) << c.tab;
    // value also checks the title's colour: the rows of these panels are white, unlike the grey
    // ones of the system panel.
    const std::string got = value(c.row, colors::white);
    if (c.expected) {
      EXPECT_EQ(got, c.expected) << c.tab << " " << c.row;
    }
  }
}

TEST_F(PanelsTest, OtherTabQuitsTheApplication) {
  open("Information", "Other");
  const DrawItem* quit = scene.driver.find(DrawKind::Button, "退出");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->color, colors::white) << "drawn in the colour the tab row left: Other is selected";
  // Checked before the tap as well, so that a request made merely by drawing the panel would not
  // pass for the button's effect.
  EXPECT_FALSE(scene.driver.engine.quitRequested());
  scene.driver.tap(quit->rect);
  EXPECT_TRUE(scene.driver.engine.quitRequested());
}

TEST_F(PanelsTest, ProfilerSummaryIsWhiteAndInMegabytes) {
  open("Profiler");
  ASSERT_NE(scene.driver.find(DrawKind::Button, "总体"), nullptr);
  EXPECT_EQ(scene.driver.find(DrawKind::Button, "总体")->color, colors::white);
  EXPECT_EQ(scene.driver.find(DrawKind::Button, "内存")->color, colors::grey);
  EXPECT_NE(scene.driver.find(DrawKind::Label, "<b>Profiler Information</b>"), nullptr);
  EXPECT_EQ(value("Enable Binary Log:", colors::white), "False");
  EXPECT_EQ(value("Used Heap Size:", colors::white), "3.000 MB");
  // The allocator's own figures (none under a sanitizer's allocator).
  EXPECT_TRUE(value("Total Allocated Memory:", colors::white).ends_with(" MB"));
}

}  // namespace
