// The player's own file formats, without a child process: the --input
// script reader, the --dump-gui writer and the --chat-event reader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "app/player_ChatEvent.h"
#include "app/player_GuiDump.h"
#include "app/player_Input.h"

namespace {

using gh::engine::PointerEvent;
using gh::engine::gui::DrawItem;
using gh::engine::gui::DrawKind;

// One script covers the loose forms the reader takes: a blank line, leading spaces, keys in
// another order, a CRLF ending, and a last line with no newline. The first two events share frame
// 2, so equal frames are allowed and keep their written order.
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
  // 20.5 has an exact float form, so comparing with == is sound here.
  EXPECT_EQ(events[0].event.position, (gh::engine::Vector2{10, 20.5f}));
  EXPECT_EQ(events[1].event.type, PointerEvent::Type::Move);
  EXPECT_EQ(events[1].event.position.x, -3);
  EXPECT_EQ(events[2].frame, 9);
  EXPECT_EQ(events[2].event.type, PointerEvent::Type::Up);
  EXPECT_EQ(events[2].event.position.x, 1000);
}

// Each bad line follows a good one stamped frame 3, so a correct message counts from one and says
// "taps:2". That first event is also what makes frame 2 "earlier".
TEST(InputScript, AMalformedLineIsNamedWithItsNumber) {
  const char* const good = "{\"frame\": 3, \"type\": \"down\", \"x\": 1, \"y\": 1}\n";
  // `message` is a fragment to find, so some cases leave out the "taps:2: " prefix. 1e39 is valid
  // JSON but beyond the float range (about 3.4e38), and it is refused with the same words as a
  // non-number.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"frame 3 down", "taps:2: not JSON"},
      {"[1, 2]", "taps:2: not a JSON object"},
      {"{\"type\": \"down\", \"x\": 1, \"y\": 1}", "taps:2: no \"frame\""},
      {"{\"frame\": 0, \"type\": \"down\", \"x\": 1, \"y\": 1}", "taps:2: \"frame\" must be a whole number of 1 or more"},
      {"{\"frame\": 3.5, \"type\": \"down\", \"x\": 1, \"y\": 1}", "\"frame\" must be a whole number"},
      {"{\"frame\": 9223372036854775807, \"type\": \"down\", \"x\": 1, \"y\": 1}",
       "taps:2: \"frame\" must be at most 1000000000000"},
      {"{\"frame\": 3, \"type\": \"up\", \"x\": 1e39, \"y\": 1}", "\"x\" must be a number"},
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
      // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << c.line << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.line << " -> " << e.what();
    }
  }
  // Failures of the file itself carry the path and no line number, and are compared whole. The
  // directory has its own case because on Linux opening one for reading can succeed and only the
  // read fails.
  for (const auto& [path, message] : {std::pair{"/nonexistent/taps.jsonl", "/nonexistent/taps.jsonl: cannot open the file"},
                                      std::pair{"/", "/: is a directory, not a file of events"}}) {
    try {
      gh::app::readInputScriptFile(path);
      ADD_FAILURE() << path << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(GuiDump, WritesEachControlWithItsFieldsAndReplacesBrokenText) {
  // The label holds 0xff and 0xfe, bytes that never occur in valid UTF-8.
  const std::vector<DrawItem> items{
      {DrawKind::Window, "DEBUGGER", {0, 0, 100, 60}, {1, 1, 1, 1}, false, 0, {}},
      {DrawKind::Toggle, "Info [1]", {10, 20.5f, 80, 30}, {0.5f, 0.5f, 0.5f, 1}, true, 0, {}},
      {DrawKind::Label, "bad \xff\xfe bytes", {1, 2, 3, 4}, {1, 0, 0, 1}, false, -1, {}},
  };
  // Parsing is a check too: the JSON parser throws on invalid UTF-8, so a raw bad byte in the
  // output would fail the test here.
  const auto json = nlohmann::json::parse(gh::app::guiDrawListJson(items));
  ASSERT_EQ(json.size(), 3u);
  // Comparing the whole object also fails on an extra or missing key. Numbers compare by value, so
  // 0 matches 0.0.
  EXPECT_EQ(json[0], nlohmann::json::parse(R"({"kind": "window", "text": "DEBUGGER", "rect": [0, 0, 100, 60],
                                                "color": [1, 1, 1, 1], "on": false, "window": 0})"));
  EXPECT_EQ(json[1]["kind"], "toggle");
  EXPECT_EQ(json[1]["on"], true);
  EXPECT_EQ(json[1]["rect"], nlohmann::json({10.0, 20.5, 80.0, 30.0}));
  // Each bad byte becomes its own U+FFFD (EF BF BD), so two bytes give two marks.
  EXPECT_EQ(json[2]["text"], "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
  EXPECT_EQ(json[2]["window"], -1);
  // An empty list must still give an array, not null.
  EXPECT_EQ(nlohmann::json::parse(gh::app::guiDrawListJson({})), nlohmann::json::array());
}

}  // namespace

namespace {

// parseChatEvent only checks and binds the arguments; calling what it returns on a chat object
// delivers the event. The callbacks write to `seen`, which shows both the values and their order.
TEST(ChatEventOption, DeliversTheEntryPointWithItsArguments) {
  gh::engine::Engine engine;
  EXPECT_EQ(gh::app::findChat(engine), nullptr);
  auto chat = engine.createObject("Ui/Chat").AddComponent<gh::YmChat>();
  ASSERT_EQ(gh::app::findChat(engine), chat);
  std::vector<std::string> seen;
  // The JSON puts the id before the code, while this callback takes the code first. The id is the
  // largest uint64, which would lose digits if it passed through a double.
  chat->sendAudioStatusCb = [&](int32_t code, uint64_t id) { seen.push_back(std::to_string(code) + ":" + std::to_string(id)); };
  chat->beginSendAudioCb = [&](std::shared_ptr<gh::YmStartSendData> d) {
    seen.push_back(d->strText + "," + d->strAudioPath + "," + std::to_string(d->duration));
  };
  chat->logoutCb = [&] { seen.push_back("logout"); };
  gh::app::parseChatEvent("OnSendAudioMessageStatus",
                          "[18446744073709551615, -2, \"t\", \"p\", 3, 4294967295, true, 0, 9]")(*chat);
  gh::app::parseChatEvent("OnStartSendAudioMessage", "[1, 0, \"hi\", \"/a.amr\", 5]")(*chat);
  gh::app::parseChatEvent("OnLogout", "[]")(*chat);
  // No callback is set for this event or the next, so they only have to parse and run without
  // throwing, and they add nothing to `seen`.
  gh::app::parseChatEvent("OnGetContact", "[[\"a\", \"b\"]]")(*chat);
  gh::app::parseChatEvent("OnRecordVolumeChange", "[0.25]")(*chat);
  EXPECT_EQ(seen, (std::vector<std::string>{"-2:18446744073709551615", "hi,/a.amr,5", "logout"}));
}

TEST(ChatEventOption, NameAndArgumentsComeAsOneWord) {
  using Split = std::pair<std::string, std::string>;
  // A bare name gets "[]", an argument text that parseChatEvent accepts.
  EXPECT_EQ(gh::app::splitChatEvent("OnLogout"), (Split{"OnLogout", "[]"}));
  EXPECT_EQ(gh::app::splitChatEvent("  OnLogout  "), (Split{"OnLogout", "[]"}));
  // The split is at the first whitespace after the name, so the space inside the quoted string
  // survives.
  EXPECT_EQ(gh::app::splitChatEvent("OnPlayCompletion [0, \"a b\"]"), (Split{"OnPlayCompletion", "[0, \"a b\"]"}));
  EXPECT_EQ(gh::app::splitChatEvent("OnKickOff\t[]"), (Split{"OnKickOff", "[]"}));
  EXPECT_EQ(gh::app::splitChatEvent(""), (Split{"", "[]"}));
}

// Refusal comes from parsing alone, so no engine or chat object is needed. Arguments are counted
// from 1, and 2147483648 is one past the int32 maximum. Strings are not converted: "0" is no whole
// number.
TEST(ChatEventOption, BadEventsAreRefusedWithTheirReason) {
  const struct {
    const char* name;
    const char* args;
    const char* message;
  } cases[] = {
      {"OnNothing", "[]", "OnNothing: no such event entry point"},
      {"YmLogout", "[]", "no such event entry point"},
      {"OnLogout", "[", "OnLogout: the arguments are not JSON"},
      {"OnLogout", "{}", "must be a JSON array"},
      {"OnLogout", "[1]", "OnLogout: takes 0 arguments, got 1"},
      {"OnPlayCompletion", "[\"0\", \"p\"]", "argument 1 must be a whole number from -2147483648 to 2147483647"},
      {"OnPlayCompletion", "[2147483648, \"p\"]", "argument 1 must be a whole number"},
      {"OnPlayCompletion", "[1.5, \"p\"]", "argument 1 must be a whole number"},
      {"OnPlayCompletion", "[0, 7]", "argument 2 must be a string"},
      {"OnGetDistance", "[0, \"u\", -1]", "argument 3 must be a whole number from 0 to 4294967295"},
      {"OnBlockUser", "[0, \"u\", 1]", "argument 3 must be true or false"},
      {"OnGetContact", "[[\"a\", 1]]", "argument 1 must be an array of strings"},
      {"OnRecordVolumeChange", "[\"loud\"]", "argument 1 must be a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    try {
      gh::app::parseChatEvent(c.name, c.args);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
