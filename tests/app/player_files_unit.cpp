// The player's own file formats, without a child process: the --input
// script reader and the --dump-gui writer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "app/player_GuiDump.h"
#include "app/player_Input.h"

namespace {

using gh::engine::PointerEvent;
using gh::engine::gui::DrawItem;
using gh::engine::gui::DrawKind;

TEST(InputScript, ReadsEventsInOrderAndSkipsBlankLines) {
  std::istringstream in(
      "{\"frame\": 2, \"type\": \"down\", \"x\": 10, \"y\": 20.5}\n"
      "\n"
      "  {\"y\": 0, \"x\": -3, \"type\": \"move\", \"frame\": 2}\r\n"
      "{\"frame\": 9, \"type\": \"up\", \"x\": 1e3, \"y\": 4}");
  const auto events = gh::app::readInputScript(in, "taps");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].frame, 2);
  EXPECT_EQ(events[0].event.type, PointerEvent::Type::Down);
  EXPECT_EQ(events[0].event.position, (gh::engine::Vector2{10, 20.5f}));
  EXPECT_EQ(events[1].event.type, PointerEvent::Type::Move);
  EXPECT_EQ(events[1].event.position.x, -3);
  EXPECT_EQ(events[2].frame, 9);
  EXPECT_EQ(events[2].event.type, PointerEvent::Type::Up);
  EXPECT_EQ(events[2].event.position.x, 1000);
}

TEST(InputScript, AMalformedLineIsNamedWithItsNumber) {
  const char* const good = "{\"frame\": 3, \"type\": \"down\", \"x\": 1, \"y\": 1}\n";
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"frame 3 down", "taps:2: not JSON"},
      {"[1, 2]", "taps:2: not a JSON object"},
      {"{\"type\": \"down\", \"x\": 1, \"y\": 1}", "taps:2: no \"frame\""},
      {"{\"frame\": 0, \"type\": \"down\", \"x\": 1, \"y\": 1}", "taps:2: \"frame\" must be a whole number of 1 or more"},
      {"{\"frame\": 3.5, \"type\": \"down\", \"x\": 1, \"y\": 1}", "\"frame\" must be a whole number"},
      {"{\"frame\": 2, \"type\": \"down\", \"x\": 1, \"y\": 1}",
       "taps:2: frame 2 is earlier than the previous event's frame 3"},
      {"{\"frame\": 3, \"x\": 1, \"y\": 1}", "taps:2: no \"type\""},
      {"{\"frame\": 3, \"type\": \"tap\", \"x\": 1, \"y\": 1}", "\"type\" must be \"down\", \"move\" or \"up\""},
      {"{\"frame\": 3, \"type\": \"up\", \"y\": 1}", "taps:2: no \"x\""},
      {"{\"frame\": 3, \"type\": \"up\", \"x\": \"1\", \"y\": 1}", "\"x\" must be a number"},
      {"{\"frame\": 3, \"type\": \"up\", \"x\": 1, \"y\": null}", "\"y\" must be a number"},
      {"{\"frame\": 3, \"type\": \"up\", \"x\": 1, \"y\": 1, \"button\": 0}", "unknown field \"button\""},
  };
  for (const auto& c : cases) {
    std::istringstream in(std::string(good) + c.line + "\n");
    try {
      gh::app::readInputScript(in, "taps");
      ADD_FAILURE() << c.line << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.line << " -> " << e.what();
    }
  }
  EXPECT_THROW(gh::app::readInputScriptFile("/nonexistent/taps.jsonl"), std::runtime_error);
}

TEST(GuiDump, WritesEachControlWithItsFieldsAndReplacesBrokenText) {
  const std::vector<DrawItem> items{
      {DrawKind::Window, "DEBUGGER", {0, 0, 100, 60}, {1, 1, 1, 1}, false, 0, {}},
      {DrawKind::Toggle, "Info [1]", {10, 20.5f, 80, 30}, {0.5f, 0.5f, 0.5f, 1}, true, 0, {}},
      {DrawKind::Label, "bad \xff\xfe bytes", {1, 2, 3, 4}, {1, 0, 0, 1}, false, -1, {}},
  };
  const auto json = nlohmann::json::parse(gh::app::guiDrawListJson(items));
  ASSERT_EQ(json.size(), 3u);
  EXPECT_EQ(json[0], nlohmann::json::parse(R"({"kind": "window", "text": "DEBUGGER", "rect": [0, 0, 100, 60],
                                                "color": [1, 1, 1, 1], "on": false, "window": 0})"));
  EXPECT_EQ(json[1]["kind"], "toggle");
  EXPECT_EQ(json[1]["on"], true);
  EXPECT_EQ(json[1]["rect"], nlohmann::json({10.0, 20.5, 80.0, 30.0}));
  EXPECT_EQ(json[2]["text"], "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
  EXPECT_EQ(json[2]["window"], -1);
  EXPECT_EQ(nlohmann::json::parse(gh::app::guiDrawListJson({})), nlohmann::json::array());
}

}  // namespace
