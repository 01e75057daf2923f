/*
 * Runs the immediate-mode GUI without a display and checks the draw items it leaves behind. A test
 * stores a draw callback, the driver runs frames and pointer input through it, and the test then
 * looks up windows, buttons or labels by kind and text. State such as window rectangles, scroll
 * offsets and toggles lives in the test's own variables, which the callback passes in and
 * overwrites with what the GUI returns. Tests of misuse drive a bare Gui between beginFrame and
 * endFrame instead, and the text tests call the parser and the measuring function directly.
 */
#include "platform/engine/Gui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/Log.h"
#include "platform/engine/GuiRichText.h"
#include "support/GuiDriver.h"

namespace {

using gh::engine::Color;
using gh::engine::Vector2;
using gh::engine::gui::DrawItem;
using gh::engine::gui::DrawKind;
using gh::engine::gui::Gui;
using gh::engine::gui::Height;
using gh::engine::gui::Metrics;
using gh::engine::gui::Rect;
using gh::engine::gui::Width;
using gh::test::GuiCallback;
using gh::test::GuiDriver;
using Type = gh::engine::PointerEvent::Type;

struct GuiTest : ::testing::Test {
  GuiDriver driver;
  // Uses driver.engine in its initialiser, so it has to be declared after driver.
  std::shared_ptr<GuiCallback> ui = driver.engine.createObject("Ui").AddComponent<GuiCallback>();
};

TEST_F(GuiTest, WindowLaysOutFixedButtonBelowItsStripInTheContentColour) {
  ui->draw = [](Gui& gui) {
    gui.window(
        7, {30, 40, 100, 60},
        [&gui](int) {
          // Set inside the window body, after the window was opened, so it tints the button while
          // the window's own item stays white.
          gui.contentColor = Color{1, 0, 0, 1};
          gui.button("FPS:0", {80, 30});
        },
        "DEBUGGER");
  };
  driver.frame();
  ASSERT_EQ(driver.items().size(), 2u);
  const DrawItem& window = driver.items()[0];
  EXPECT_EQ(window.kind, DrawKind::Window);
  EXPECT_EQ(window.text, "DEBUGGER");
  EXPECT_EQ(window.rect, (Rect{30, 40, 100, 60}));
  EXPECT_EQ(window.color, (Color{1, 1, 1, 1}));
  const DrawItem& button = driver.items()[1];
  EXPECT_EQ(button.kind, DrawKind::Button);
  // A window's content starts at its padding, so the button's corner is the window's corner plus
  // the side and top padding, and the requested 80x30 is kept.
  EXPECT_EQ(button.rect, (Rect{30 + Metrics::kWindowPaddingX, 40 + Metrics::kWindowPaddingTop, 80, 30}));
  EXPECT_EQ(button.color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(button.window, 7);
}

TEST_F(GuiTest, RowsShareTheirWidthAndBoxesPadTheirContent) {
  ui->draw = [](Gui& gui) {
    gui.window(
        0, {0, 0, 500, 300},
        [&gui](int) {
          gui.beginHorizontal();
          gui.label("left");
          // Takes up the width that the two labels leave, which is why the right label ends
          // exactly at the window's inner edge.
          gui.flexibleSpace();
          gui.label("right", Width(50));
          gui.endHorizontal();
          gui.beginHorizontal();
          gui.button("a");
          gui.button("b");
          gui.endHorizontal();
          gui.beginVertical("box");
          gui.label("inside");
          gui.endVertical();
        },
        "w");
  };
  driver.frame();
  const float innerLeft = Metrics::kWindowPaddingX, innerRight = 500 - Metrics::kWindowPaddingX;
  const DrawItem* left = driver.find(DrawKind::Label, "left");
  const DrawItem* right = driver.find(DrawKind::Label, "right");
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->rect.x, innerLeft);
  EXPECT_EQ(right->rect.x + right->rect.width, innerRight) << "flexible space pushes the label to the right edge";
  EXPECT_EQ(right->rect.width, 50);
  const DrawItem* a = driver.find(DrawKind::Button, "a");
  const DrawItem* b = driver.find(DrawKind::Button, "b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->rect.width, b->rect.width) << "buttons without a width share the row";
  EXPECT_EQ(b->rect.x + b->rect.width, innerRight);
  // The second row has to start lower than the first, so the two groups are stacked and not
  // overlaid.
  EXPECT_GT(a->rect.y, left->rect.y);
  const auto boxes = driver.all(DrawKind::Box);
  ASSERT_EQ(boxes.size(), 1u);
  const DrawItem* inside = driver.find(DrawKind::Label, "inside");
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->rect.x, boxes[0]->rect.x + Metrics::kBoxPadding);
  EXPECT_EQ(inside->rect.y, boxes[0]->rect.y + Metrics::kBoxPadding);
}

TEST_F(GuiTest, ClickNeedsDownAndUpOnTheSameControl) {
  int aClicks = 0, bClicks = 0;
  bool on = false;
  // Captures by reference, as the counters and the toggle state must survive from frame to frame.
  ui->draw = [&](Gui& gui) {
    gui.window(
        0, {0, 0, 400, 200},
        [&](int) {
          // The button returns true only in the frame that completes a click, so adding the result
          // counts clicks.
          aClicks += gui.button("a", Width(100));
          bClicks += gui.button("b", Width(100));
          on = gui.toggle(on, "t");
        },
        "w");
  };
  driver.frame();
  const Rect a = driver.find(DrawKind::Button, "a")->rect, b = driver.find(DrawKind::Button, "b")->rect;
  driver.tap(a);
  EXPECT_EQ(aClicks, 1);
  driver.frame();
  EXPECT_EQ(aClicks, 1) << "a click counts in one frame only";

  // The press lands on a and the release on b, so neither button may count it.
  driver.press(a.x + 5, a.y + 5, Type::Down);
  driver.press(b.x + 5, b.y + 5, Type::Move);
  driver.press(b.x + 5, b.y + 5, Type::Up);
  driver.frame();
  EXPECT_EQ(aClicks, 1);
  EXPECT_EQ(bClicks, 0) << "released over another control";

  driver.tap(DrawKind::Toggle, "t");
  EXPECT_TRUE(on);
  EXPECT_TRUE(driver.find(DrawKind::Toggle, "t")->on);
  driver.tap(DrawKind::Toggle, "t");
  EXPECT_FALSE(on);
}

TEST_F(GuiTest, DraggingTheStripMovesTheWindowAndKeepsItReachable) {
  Rect rect{100, 100, 200, 100};
  ui->draw = [&](Gui& gui) {
    // The returned rectangle is passed in again next frame; without storing it the window would
    // stay where it was. The drag area is relative to the window, and only its top 20 px react,
    // over any width.
    rect = gui.window(0, rect, [&gui](int) { gui.dragWindow({0, 0, 10000, 20}); }, "w");
  };
  driver.frame();
  // Each case starts where the one before ended. From (100, 100) a drag by (50, 30) gives (150,
  // 130). The huge drags are then clamped: to the left and right kMinVisibleStrip px of the width
  // stay on the 1280 px screen, the top never goes above 0, and at the bottom a strip's height
  // remains.
  struct Case {
    Vector2 by;
    Rect expected;
  } cases[] = {
      {{50, 30}, {150, 130, 200, 100}},
      {{-5000, 0}, {Metrics::kMinVisibleStrip - 200, 130, 200, 100}},
      {{10000, -10000}, {1280 - Metrics::kMinVisibleStrip, 0, 200, 100}},
      {{0, 10000}, {1280 - Metrics::kMinVisibleStrip, 720 - Metrics::kStripHeight, 200, 100}},
  };
  for (const Case& c : cases) {
    // Recomputed for each case, because the window has moved and the grab point must lie inside
    // its top 20 px.
    const float x = rect.x + 10, y = rect.y + 10;
    driver.press(x, y, Type::Down);
    driver.press(x + c.by.x, y + c.by.y, Type::Move);
    driver.press(x + c.by.x, y + c.by.y, Type::Up);
    driver.frame();
    EXPECT_EQ(rect, c.expected) << c.by.x << "," << c.by.y;
  }
  // Below the strip the window does not move.
  driver.press(rect.x + 10, rect.y + 50, Type::Down);
  driver.press(rect.x - 100, rect.y - 100, Type::Up);
  const Rect before = rect;
  driver.frame();
  EXPECT_EQ(rect, before);
}

TEST_F(GuiTest, ScrollViewLaysOutOnlyTheRowsInSight) {
  constexpr size_t kRows = 100000;
  constexpr float kRow = 20;
  Vector2 scroll;
  // One past the last row index, so no row is selected at the start.
  size_t selected = kRows;
  gh::engine::gui::RowRange range;
  ui->draw = [&](Gui& gui) {
    gui.window(
        0, {0, 0, 600, 400},
        [&](int) {
          scroll = gui.beginScrollView(scroll, "Box", Height(165));
          // Asks which rows fit the current offset, so the loop touches a handful of the 100000
          // rows. The range is half open: last itself is not drawn.
          range = gui.visibleRows(kRows, kRow);
          for (size_t i = range.first; i < range.last; ++i) {
            gui.beginHorizontal({}, Height(kRow));
            // The toggle returns its state after input. The selected row returns true and selects
            // itself again, which changes nothing; clicking another row makes that one the
            // selection.
            if (gui.toggle(i == selected, "")) selected = i;
            gui.label("row " + std::to_string(i));
            gui.endHorizontal();
          }
          gui.endScrollView();
          gui.label("after");
        },
        "w");
  };
  driver.frame();
  EXPECT_EQ(range.first, 0u);
  // 165 px hold 8.25 rows of 20 px even without spacing, so ten leaves room for rows that are cut
  // off.
  EXPECT_LE(range.last, 10u);
  const auto view = driver.all(DrawKind::ScrollView);
  ASSERT_EQ(view.size(), 1u);
  EXPECT_EQ(view[0]->rect.height, 165);
  // The label after the view depends on the view's fixed height and not on the height of all its
  // rows.
  EXPECT_EQ(driver.find(DrawKind::Label, "after")->rect.y, view[0]->rect.y + 165 + Metrics::kSpacing);
  for (const DrawItem* label : driver.all(DrawKind::Label))
    if (label->text != "after") {
      EXPECT_LT(label->rect.y, view[0]->rect.y + view[0]->rect.height) << label->text;
    }

  // Dragging the content up by 10 rows scrolls 10 rows down.
  const float pitch = kRow + Metrics::kSpacing;
  const float x = view[0]->rect.x + 300, y = view[0]->rect.y + 150;
  driver.press(x, y, Type::Down);
  driver.press(x, y - 10 * pitch, Type::Move);
  driver.press(x, y - 10 * pitch, Type::Up);
  driver.frame();
  EXPECT_EQ(scroll.y, 10 * pitch);
  // One more frame lays the rows out with the new offset before the range is checked.
  driver.frame();
  EXPECT_EQ(range.first, 10u);
  const DrawItem* row12 = driver.find(DrawKind::Label, "row 12");
  ASSERT_NE(row12, nullptr);
  // Every toggle has an empty text and cannot be found by it, so the tap aims at a 4 px wide spot
  // just left of the row's label, where its toggle is.
  driver.tap({row12->rect.x - 10, row12->rect.y, 4, row12->rect.height});
  EXPECT_EQ(selected, 12u) << "the toggle of a scrolled row takes the click";

  // The end of the list is as far as it scrolls.
  driver.press(x, y, Type::Down);
  // Far more than the whole list is high, so the offset must be clamped for the last row to be in
  // view.
  driver.press(x, y - 1e9f, Type::Move);
  driver.press(x, y - 1e9f, Type::Up);
  driver.frame();
  driver.frame();
  EXPECT_EQ(range.last, kRows);
  EXPECT_NE(driver.find(DrawKind::Label, "row 99999"), nullptr);
}

TEST_F(GuiTest, MisusedCallsSayWhatWentWrong) {
  const struct {
    const char* what;
    std::function<void(Gui&)> draw;
    const char* message;
  } cases[] = {
      {"unknown style", [](Gui& g) { g.beginVertical("fancy"); }, "unknown GUI style 'fancy'"},
      {"end without begin", [](Gui& g) { g.endHorizontal(); }, "endHorizontal without its begin"},
      {"mismatched end", [](Gui& g) { g.beginHorizontal(); g.endVertical(); }, "endVertical without its begin"},
      {"window in a window",
       [](Gui& g) { g.window(1, {0, 0, 50, 50}, [&g](int) { g.window(2, {}, [](int) {}, "x"); }, "w"); },
       "GUI window 2 opened inside window 1"},
  };
  // A message may come from the call itself or from endFrame, so both stand inside the try.
  for (const auto& c : cases) {
    Gui gui;
    gui.beginFrame({});
    try {
      c.draw(gui);
      gui.endFrame();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    // The failed frame may have stopped with groups or a window open and without endFrame. A new
    // beginFrame has to discard all of that, and the single draw item shows that nothing was left
    // over.
    gui.beginFrame({});
    gui.label("still works");
    gui.endFrame();
    ASSERT_EQ(gui.drawList().size(), 1u) << c.what;
  }
  Gui outside;
  // No beginFrame was called on this object, so there is no frame to draw into.
  EXPECT_THROW(outside.label("x"), std::logic_error);
}

// Forgetting an end is milder than a wrong one: it is logged as an error instead of thrown. The
// window counts its own open group, so the group outside it is still reported as one and not two.
TEST(Gui, GroupsLeftOpenAreReportedAndTheFrameStillDraws) {
  gh::LogCapture log;
  Gui gui;
  gui.beginFrame({});
  gui.window(3, {0, 0, 200, 100}, [&gui](int) { gui.beginVertical("box"); gui.label("in the window"); }, "w");
  gui.beginHorizontal();
  gui.label("outside");
  EXPECT_NO_THROW(gui.endFrame());
  EXPECT_TRUE(log.contains(gh::LogType::Error, "GUI window 3 ended with 1 group(s) still open"));
  EXPECT_TRUE(log.contains(gh::LogType::Error, "GUI pass ended with 1 group(s) still open"));
  for (const char* text : {"in the window", "outside"}) {
    const bool drawn = std::any_of(gui.drawList().begin(), gui.drawList().end(),
                                   [&](const DrawItem& item) { return item.text == text; });
    EXPECT_TRUE(drawn) << text;
  }
}

TEST(GuiRichText, KnownPairedTagsStyleTheTextAndAnythingElseIsText) {
  using gh::engine::gui::parseRichText;
  const Color white{1, 1, 1, 1}, yellow{1, 1, 0, 1};
  struct Run {
    std::string text;
    bool bold;
    Color color;
  };
  // Only a tag with a valid value and a properly nested closer is markup; the rest stays as text
  // and joins the run around it. In the crossed case the closer of b lies inside the color pair,
  // so both b tags are shown, the second one in red. Eight hex digits include alpha, so 80 gives
  // 128 / 255; six digits mean opaque. Empty markup gives no runs at all.
  const struct {
    std::string markup;
    std::vector<Run> runs;
  } cases[] = {
      {"<b>System Information</b>", {{"System Information", true, white}}},
      {"a<color=yellow>b</color>c", {{"a", false, white}, {"b", false, yellow}, {"c", false, white}}},
      {"<color=#FF000080>x</color>", {{"x", false, {1, 0, 0, 128 / 255.0f}}}},
      {"<color=#00FF00>x</color>", {{"x", false, {0, 1, 0, 1}}}},
      {"<b><color=yellow>x</color></b>", {{"x", true, yellow}}},
      {"<b>never closed", {{"<b>never closed", false, white}}},
      {"stray</b> closer", {{"stray</b> closer", false, white}}},
      {"<blink>x</blink>", {{"<blink>x</blink>", false, white}}},
      {"<color=nope>x</color>", {{"<color=nope>x</color>", false, white}}},
      {"<color=#12>x</color>", {{"<color=#12>x</color>", false, white}}},
      {"<b>crossed<color=red></b></color>", {{"<b>crossed", false, white}, {"</b>", false, {1, 0, 0, 1}}}},
      {"a < b > c <", {{"a < b > c <", false, white}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto runs = parseRichText(c.markup, white);
    // Stops the test on a different count, since the loop indexes both lists by the same i.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.markup;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].text) << c.markup;
      EXPECT_EQ(runs[i].bold, c.runs[i].bold) << c.markup;
      EXPECT_EQ(runs[i].color, c.runs[i].color) << c.markup;
    }
  }
}

TEST(GuiText, MeasuresWideCharactersDoubleAndSurvivesBrokenBytes) {
  using gh::engine::gui::measureText;
  EXPECT_EQ(measureText("abc").width, 3 * Metrics::kGlyphWidth);
  EXPECT_EQ(measureText("<b>abc</b>").width, 3 * Metrics::kGlyphWidth) << "markup takes no room";
  EXPECT_EQ(measureText("系统：").width, 3 * Metrics::kWideGlyphWidth);
  // A carriage return with its line feed is one break, so the lines are "ab", an empty one and
  // "abcd"; the width is that of the longest.
  EXPECT_EQ(measureText("ab\r\n\r\nabcd").lines, 3);
  EXPECT_EQ(measureText("ab\r\n\r\nabcd").width, 4 * Metrics::kGlyphWidth);
  // Counts a, ff, fe, b and the cut-off pair e4 b8, which makes five marks. The literal is split
  // before b because b would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(measureText("a\xff\xfe" "b\xe4\xb8").width, 5 * Metrics::kGlyphWidth) << "one mark per broken subpart";
  const std::string huge(1 << 20, 'x');
  EXPECT_GT(measureText(huge).width, 1280) << "a line far wider than any screen";
}

}  // namespace
