/*
 * Drives a DebuggerX console through simulated frames and taps, and checks both what it draws and
 * the state it keeps. Lines enter through gh::Log, which the console captures into its list and
 * counters; filters, selection and Clear then work on that list. A tap changes the console's state
 * at once, while the draw items show the change only after another frame, so the tests run a frame
 * before they look items up again. Time comes from the scene's manual clock, which makes the frame
 * rate exact.
 */
#include "console/DebuggerX.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ConsoleScene.h"
#include "platform/Log.h"

namespace {

using gh::LogType;
using gh::engine::Color;
using gh::engine::gui::DrawItem;
using gh::engine::gui::DrawKind;
using gh::engine::gui::Rect;
using gh::test::ConsoleScene;
namespace colors = console_colors;

// The sink is global, so it is replaced for the lifetime of this object and put back by the
// destructor, even when a failed ASSERT leaves the test early. The console captures lines without
// a sink, so its list still fills.
struct SilentLog {
  SilentLog() { gh::Log::setSink({}); }
  ~SilentLog() { gh::Log::resetSink(); }
};

// The member order matters. The log is silenced before the scene exists and restored after it is
// gone, and the reference is bound only once scene.console has been set.
struct DebuggerXTest : ::testing::Test {
  SilentLog silent;
  ConsoleScene scene;
  DebuggerX& console = *scene.console;

  // Valid only while the console is shrunk, when this is its single button. at(0) throws when
  // nothing was drawn, so a missing button ends the test with an error instead of undefined
  // behaviour.
  const DrawItem& fpsButton() {
    const auto buttons = scene.driver.all(DrawKind::Button);
    EXPECT_EQ(buttons.size(), 1u);
    return *buttons.at(0);
  }
  const DrawItem& window() { return *scene.driver.all(DrawKind::Window).at(0); }
  // Returns the texts in drawing order, and only those starting with "line ", which leaves out
  // type names and times. Once a line is selected, its detail text starts the same way and shows
  // up as an extra last entry.
  std::vector<std::string> listedMessages() {
    std::vector<std::string> out;
    for (const DrawItem* label : scene.driver.all(DrawKind::Label))
      if (label->text.starts_with("line ")) out.push_back(label->text);
    return out;
  }
};

TEST_F(DebuggerXTest, ShrunkWindowIsTheFrameRateButton) {
  EXPECT_EQ(window().text, "DEBUGGER");
  EXPECT_EQ(window().rect, (Rect{0, 0, 100, 60}));
  EXPECT_EQ(fpsButton().text, "FPS:0");
  EXPECT_EQ(fpsButton().rect.width, 80);
  EXPECT_EQ(fpsButton().rect.height, 30);
  EXPECT_EQ(fpsButton().color, colors::white);
}

// An Exception counts as an Error and an Assert as Fatal. The button takes the colour of the worst
// line so far, with red above yellow: a Warning after an Error leaves it red. Fatal lines do not
// change it, so a lone Assert leaves it white and an Assert after a Warning leaves it yellow.
TEST(DebuggerX, LogTypesMapToNamesCountersAndTheButtonColour) {
  SilentLog silent;
  const struct {
    std::vector<LogType> lines;
    std::vector<std::string> names;
    int info, warning, error, fatal;
    Color color;
  } cases[] = {
      {{LogType::Log}, {"Info"}, 1, 0, 0, 0, colors::white},
      {{LogType::Warning}, {"Warning"}, 0, 1, 0, 0, colors::yellow},
      {{LogType::Warning, LogType::Error}, {"Warning", "Error"}, 0, 1, 1, 0, colors::red},
      {{LogType::Error, LogType::Warning}, {"Error", "Warning"}, 0, 1, 1, 0, colors::red},
      {{LogType::Exception}, {"Error"}, 0, 0, 1, 0, colors::red},
      {{LogType::Assert}, {"Fatal"}, 0, 0, 0, 1, colors::white},
      {{LogType::Warning, LogType::Assert}, {"Warning", "Fatal"}, 0, 1, 0, 1, colors::yellow},
  };
  for (const auto& c : cases) {
    // A new scene for each case starts the counters at zero and the button at white.
    ConsoleScene scene;
    for (LogType type : c.lines) gh::Log::write(type, "message", "stack");
    scene.driver.frame();
    DebuggerX& console = *scene.console;
    ASSERT_EQ(console._logInformations.size(), c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) {
      const LogData& line = console._logInformations[i];
      EXPECT_EQ(line.type, c.names[i]);
      EXPECT_EQ(line.message, "message");
      EXPECT_EQ(line.stackTrace, "stack");
      // MatchesRegex has to match the whole string, so a date or fractions of a second around the
      // time would fail.
      EXPECT_THAT(line.time, ::testing::MatchesRegex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"));
    }
    EXPECT_EQ(console._infoLogCount, c.info);
    EXPECT_EQ(console._warningLogCount, c.warning);
    EXPECT_EQ(console._errorLogCount, c.error);
    EXPECT_EQ(console._fatalLogCount, c.fatal);
    EXPECT_EQ(scene.driver.all(DrawKind::Button).at(0)->color, c.color) << c.names.back();
  }
}

// The rate is worked out once enough time has passed: 1.0 s is enough, 0.9 s is not and leaves 0.
// The quotient is cut, not rounded: 31 / 1.5 = 20.67 shows as 20.
TEST_F(DebuggerXTest, FrameRateIsFramesOverElapsedRealTimeTruncated) {
  const struct {
    int frames;
    double seconds;
    int fps;
  } cases[] = {{30, 1.5, 20}, {31, 1.5, 20}, {60, 1.0, 60}, {10, 0.9, 0}};
  for (const auto& c : cases) {
    // Frames drawn by the fixture or by the case before would otherwise be counted too. The start
    // times 0, 1.5, 3 and 4 are exact as float, so the case of 1.0 s is not upset by rounding.
    console._fps = 0;
    console._frameNumber = 0;
    console._lastShowFPSTime = static_cast<float>(scene.now);
    const double start = scene.now;
    for (int i = 1; i <= c.frames; ++i) {
      // The clock stands still until the last frame and then jumps, so the rate is computed
      // exactly once, with all frames of the case counted.
      if (i == c.frames) scene.now = start + c.seconds;
      scene.driver.frame();
    }
    EXPECT_EQ(console._fps, c.fps) << c.frames << " in " << c.seconds;
    // One more frame at the same time redraws the button with the new rate without starting
    // another computation.
    scene.driver.frame();
    EXPECT_EQ(fpsButton().text, "FPS:" + std::to_string(c.fps));
  }
}

TEST_F(DebuggerXTest, FrameRateButtonOpensTheConsoleAndCloseShrinksIt) {
  // Starting from another tab and a moved window shows that opening selects Console and that both
  // opening and closing change only the window's size, not its place.
  console._debugType = DebugType::Profiler;
  console._windowRect.x = 30;
  scene.driver.frame();
  scene.driver.tap(fpsButton().rect);
  EXPECT_TRUE(console._expansion);
  EXPECT_EQ(console._debugType, DebugType::Console);
  EXPECT_EQ(console._windowRect, (Rect{30, 0, 1200, 800}));
  scene.driver.frame();
  EXPECT_EQ(window().rect, (Rect{30, 0, 1200, 800}));
  const char* tabs[] = {"Console", "Information", "Profiler", "Close"};
  for (const char* tab : tabs) {
    const DrawItem* button = scene.driver.find(DrawKind::Button, tab);
    ASSERT_NE(button, nullptr) << tab;
    EXPECT_EQ(button->rect.height, 30);
    EXPECT_EQ(button->color, std::string(tab) == "Console" ? colors::white : colors::grey) << tab;
  }

  scene.driver.tap(DrawKind::Button, "Close");
  EXPECT_FALSE(console._expansion);
  EXPECT_EQ(console._debugType, DebugType::Close);
  EXPECT_EQ(console._windowRect, (Rect{30, 0, 100, 60}));
  scene.driver.frame();
  EXPECT_EQ(window().rect, (Rect{30, 0, 100, 60}));
  EXPECT_EQ(fpsButton().text, "FPS:0");
}

// Follows one list through hiding, selecting and late arrivals. Filters affect only what is drawn:
// each line keeps its index in _logInformations, and the counters go on including hidden lines.
TEST_F(DebuggerXTest, FiltersHideLinesButKeepTheirNumbersAndCounts) {
  gh::Log::log("line 0 info");
  gh::Log::warning("line 1 warning");
  gh::Log::log("line 2 info");
  gh::Log::write(LogType::Error, "line 3 error", "at main.lua:3");
  scene.expand();
  EXPECT_EQ(listedMessages(), (std::vector<std::string>{"line 0 info", "line 1 warning", "line 2 info",
                                                        "line 3 error"}));
  const DrawItem* info = scene.driver.find(DrawKind::Toggle, "Info [2]");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->on);
  EXPECT_EQ(info->color, colors::white);
  EXPECT_EQ(scene.driver.find(DrawKind::Button, "Clear")->color, colors::grey);
  for (const char* label : {"Warning [1]", "Error [1]", "Fatal [0]"})
    EXPECT_NE(scene.driver.find(DrawKind::Toggle, label), nullptr) << label;
  // Each line's texts in its colour.
  EXPECT_EQ(scene.driver.find(DrawKind::Label, "line 1 warning")->color, colors::yellow);
  EXPECT_EQ(scene.driver.find(DrawKind::Label, "line 3 error")->color, colors::red);
  EXPECT_EQ(scene.driver.find(DrawKind::Label, "[Info] ")->color, colors::white);

  scene.driver.tap(info->rect);
  scene.driver.frame();
  EXPECT_FALSE(console._showInfoLog);
  EXPECT_EQ(listedMessages(), (std::vector<std::string>{"line 1 warning", "line 3 error"}));
  const DrawItem* infoOff = scene.driver.find(DrawKind::Toggle, "Info [2]");
  ASSERT_NE(infoOff, nullptr) << "the counter still counts hidden lines";
  EXPECT_FALSE(infoOff->on);
  EXPECT_EQ(infoOff->color, colors::grey);

  // The row toggles: the second visible row is line 3.
  const auto rowToggle = [this](size_t row) {
    std::vector<const DrawItem*> rows;
    for (const DrawItem* t : scene.driver.all(DrawKind::Toggle))
      if (t->text.empty()) rows.push_back(t);
    return rows.at(row)->rect;
  };
  const auto detail = [this]() -> std::string {
    // The first scroll view is the list and the second the detail view. The label is found by its
    // vertical position inside the second one, because its text may be the same as that of a list
    // row.
    const auto views = scene.driver.all(DrawKind::ScrollView);
    for (const DrawItem* label : scene.driver.all(DrawKind::Label))
      if (label->rect.y >= views.at(1)->rect.y && label->rect.y < views.at(1)->rect.y + views.at(1)->rect.height)
        return label->text;
    return "";
  };
  EXPECT_EQ(detail(), "") << "nothing selected";
  scene.driver.tap(rowToggle(1));
  EXPECT_EQ(console._currentLogIndex, 3);
  scene.driver.frame();
  EXPECT_EQ(detail(), "line 3 error\r\n\r\nat main.lua:3");
  scene.driver.tap(rowToggle(1));
  EXPECT_EQ(console._currentLogIndex, 3) << "turning the selected line off changes nothing";
  scene.driver.tap(rowToggle(0));
  EXPECT_EQ(console._currentLogIndex, 1);

  // Lines captured while their filter is off wait for it to come back on.
  gh::Log::log("line 4 info");
  gh::Log::warning("line 5 warning");
  scene.driver.frame();
  // (The last text is the selected line's detail view.)
  EXPECT_EQ(listedMessages(), (std::vector<std::string>{"line 1 warning", "line 3 error", "line 5 warning",
                                                        "line 1 warning\r\n\r\n"}));
  scene.driver.tap(DrawKind::Toggle, "Info [3]");
  scene.driver.frame();
  EXPECT_EQ(listedMessages(), (std::vector<std::string>{"line 0 info", "line 1 warning", "line 2 info", "line 3 error",
                                                        "line 4 info", "line 5 warning", "line 1 warning\r\n\r\n"}));
}

TEST_F(DebuggerXTest, ClearEmptiesTheListAndWhitensTheButton) {
  gh::Log::warning("line w");
  gh::Log::error("line e");
  scene.expand();
  // Toggles 0 to 3 are the filters for Info, Warning, Error and Fatal, so number 4 is the first
  // row of the list.
  scene.driver.tap(scene.driver.all(DrawKind::Toggle).at(4)->rect);  // select the first line
  ASSERT_EQ(console._currentLogIndex, 0);
  scene.driver.tap(DrawKind::Button, "Clear");
  EXPECT_TRUE(console._logInformations.empty());
  // -1 stands for no selection. An old index kept after Clear would point into an empty list.
  EXPECT_EQ(console._currentLogIndex, -1);
  EXPECT_EQ(console._warningLogCount + console._errorLogCount + console._infoLogCount + console._fatalLogCount, 0);
  EXPECT_EQ(console._fpsColor, colors::white);
  scene.driver.frame();
  EXPECT_TRUE(listedMessages().empty());
  EXPECT_NE(scene.driver.find(DrawKind::Toggle, "Error [0]"), nullptr);
}

TEST_F(DebuggerXTest, AllowDebuggingHidesAndStopsCountingButKeepsCapturing) {
  console.AllowDebugging = false;
  scene.driver.frame();
  EXPECT_TRUE(scene.driver.items().empty());
  // The count is compared across a whole frame drawn while the console is off, so equality shows
  // that such frames are not counted.
  const int frames = console._frameNumber;
  scene.driver.frame();
  EXPECT_EQ(console._frameNumber, frames);
  gh::Log::log("still captured");
  EXPECT_EQ(console._logInformations.size(), 1u);
  console.AllowDebugging = true;
  scene.driver.frame();
  EXPECT_EQ(window().text, "DEBUGGER");

  // Torn down while switched off, it still lets go of the log.
  console.AllowDebugging = false;
  // scene.console still shares ownership of the component, so the console reference can be read
  // after its object is destroyed. The size staying at 1 shows that the later line did not arrive.
  scene.driver.engine.destroyImmediate(scene.console->gameObject());
  gh::Log::log("after teardown");
  EXPECT_EQ(console._logInformations.size(), 1u);
}

TEST(DebuggerX, NotCapturingWhenCreatedSwitchedOff) {
  SilentLog silent;
  gh::test::GuiDriver driver;
  auto& object = driver.engine.createObject("Debugger");
  // The flag has to be off before the component starts, so a subclass clears it in its
  // constructor. Clearing it after AddComponent would not stop the capture, as the test before
  // this one shows, and switching it on later does not start one.
  struct Off : DebuggerX {
    Off() { AllowDebugging = false; }
  };
  auto console = object.AddComponent<Off>();
  console->AllowDebugging = true;
  gh::Log::log("not seen");
  EXPECT_TRUE(console->_logInformations.empty());
}

// The row count, broken UTF-8 and a one-megabyte line are tried together. Drawing must depend on
// the rows in sight and not on the list's length, so the number of draw items stays below 100 both
// at the top and at the end.
TEST_F(DebuggerXTest, HugeAndBrokenLinesKeepTheConsoleWorking) {
  for (int i = 0; i < 100000; ++i) gh::Log::log("line " + std::to_string(i));
  gh::Log::log(std::string("line broken \xff\xfe\xc0 bytes"));
  gh::Log::log("line huge " + std::string(1 << 20, 'x'));
  scene.expand();
  EXPECT_EQ(console._infoLogCount, 100002);
  EXPECT_LT(scene.driver.items().size(), 100u) << "only the rows in sight are drawn";
  EXPECT_EQ(listedMessages().front(), "line 0");

  // Scroll to the end: the broken and the huge line are listed and selectable.
  const DrawItem& list = *scene.driver.all(DrawKind::ScrollView).at(0);
  const float x = list.rect.x + 600, y = list.rect.y + 100;
  // A drag far beyond the content's height ends at the last row, so the test needs no row height
  // or total height.
  scene.driver.press(x, y, gh::engine::PointerEvent::Type::Down);
  scene.driver.press(x, y - 1e8f, gh::engine::PointerEvent::Type::Move);
  scene.driver.press(x, y - 1e8f, gh::engine::PointerEvent::Type::Up);
  scene.driver.frame();
  scene.driver.frame();
  const auto listed = listedMessages();
  ASSERT_GE(listed.size(), 2u);
  // Nothing is selected yet, so no detail text follows and the last two entries are the last two
  // rows. "line huge " adds 10 characters to the 1 << 20 that follow it.
  EXPECT_EQ(listed[listed.size() - 2], "line broken \xff\xfe\xc0 bytes");
  EXPECT_EQ(listed.back().size(), 10u + (1 << 20));
  std::vector<const DrawItem*> rows;
  for (const DrawItem* t : scene.driver.all(DrawKind::Toggle))
    if (t->text.empty()) rows.push_back(t);
  scene.driver.tap(rows.back()->rect);
  // There are 100000 + 2 lines, so the last index is 100001.
  EXPECT_EQ(console._currentLogIndex, 100001);
  scene.driver.frame();
  EXPECT_LT(scene.driver.items().size(), 100u);
}

}  // namespace
