// The console in the player: `gamehost run --console --input FILE` taps the
// frame-rate button and the tabs, and `--dump-gui` shows what was drawn.
// Each run replays the taps of the one before plus one more, aimed at the
// control where the previous run's dump drew it. Tap frames count from the
// first frame after Main returned; --frames counts from the start, so the
// runs add the frame Main ran in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ChildProcess.h"
#include "support/TempDir.h"
#include "support/ZipFixture.h"

namespace {

using gh::test::runGamehost;
using gh::test::TempDir;
using Json = nlohmann::json;

// An odd screen, so the GUI must take its size from --screen.
constexpr float kScreenHeight = 600;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Tap {
  int frame;
  float x, y;  // GUI coordinates, origin top left
};

class PlayerConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A game that logs a warning and keeps running.
    gh::test::writeZip(dir / "lua.zip", {{"cfg", "v1"},
                                         {"src/Lua/Main.lua",
                                          "function Main() print('main at frame ' .. Time.frameCount) "
                                          "Debug.LogWarning('game warns') end"}});
    gh::test::writeZip(dir / "game.apk",
                       {{"assets/cfg", "v1"}, {"assets/lua.zip", gh::test::readFile(dir / "lua.zip")}});
  }

  // The frame Main runs in once the scripts are unpacked (lockstep makes it
  // the same in every run).
  int mainFrame() {
    if (mainFrame_ > 0) return mainFrame_;
    std::string output;
    for (int unpackedAlready = 0; unpackedAlready < 2; ++unpackedAlready)
      output = runGamehost({"run", dir / "game.apk", "--data", dir / "data", "--fps", "0", "--frames", "50"}).output;
    const size_t at = output.find("main at frame ");
    if (at == std::string::npos) {
      ADD_FAILURE() << "Main did not run: " << output;
      return 0;
    }
    mainFrame_ = std::stoi(output.substr(at + 14));
    return mainFrame_;
  }

  // Runs until `frames` frames after Main with the taps replayed; returns the
  // GUI dump.
  Json run(const std::vector<Tap>& taps, int frames) {
    std::ofstream script(dir / "input.jsonl", std::ios::trunc);
    for (const Tap& t : taps)
      for (const char* type : {"down", "up"})
        script << Json{{"frame", t.frame}, {"type", type}, {"x", t.x}, {"y", kScreenHeight - t.y}}.dump() << "\n";
    script.close();
    const auto result =
        runGamehost({"run", dir / "game.apk", "--data", dir / "data", "--fps", "0", "--frames", std::to_string(mainFrame() + frames),
                     "--screen", "1024x600", "--console", "--input", dir / "input.jsonl", "--dump-gui", dir / "gui.json"});
    EXPECT_FALSE(contains(result.output, "cannot write")) << result.output;
    return Json::parse(gh::test::readFile(dir / "gui.json"));
  }

  static const Json* find(const Json& items, const std::string& kind, const std::string& text) {
    for (const Json& item : items)
      if (item["kind"] == kind && item["text"] == text) return &item;
    return nullptr;
  }
  // A tap at the centre of the control drawn in `items`.
  static Tap at(const Json& items, int frame, const std::string& kind, const std::string& text) {
    const Json* item = find(items, kind, text);
    if (!item) {
      ADD_FAILURE() << "no " << kind << " \"" << text << "\" in " << items.dump();
      return {frame, -1, -1};
    }
    const Json& r = (*item)["rect"];
    return {frame, r[0].get<float>() + r[2].get<float>() / 2, r[1].get<float>() + r[3].get<float>() / 2};
  }

  TempDir dir;
  int mainFrame_ = 0;
};

TEST_F(PlayerConsoleTest, TappingTheFrameRateButtonAndTheTabs) {
  const Json white{1.0, 1.0, 1.0, 1.0}, grey{0.5, 0.5, 0.5, 1.0};
  const Json shrunk = run({}, 3);
  const Json* window = find(shrunk, "window", "DEBUGGER");
  ASSERT_NE(window, nullptr) << shrunk.dump();
  EXPECT_EQ((*window)["rect"], Json({0.0, 0.0, 100.0, 60.0}));
  const Json* fps = nullptr;
  for (const Json& item : shrunk)
    if (item["kind"] == "button" && item["text"].get<std::string>().starts_with("FPS:")) fps = &item;
  ASSERT_NE(fps, nullptr);
  EXPECT_EQ((*fps)["rect"][2], 80.0);
  EXPECT_EQ((*fps)["rect"][3], 30.0);

  std::vector<Tap> taps{at(shrunk, 2, "button", (*fps)["text"])};
  const Json expanded = run(taps, 4);
  ASSERT_NE(find(expanded, "window", "DEBUGGER"), nullptr);
  EXPECT_EQ((*find(expanded, "window", "DEBUGGER"))["rect"], Json({0.0, 0.0, 1200.0, 800.0}));
  EXPECT_EQ((*find(expanded, "button", "Console"))["color"], white);
  EXPECT_EQ((*find(expanded, "button", "Information"))["color"], grey);
  EXPECT_NE(find(expanded, "label", "--------->Start"), nullptr) << "the console captures the boot from its start";

  taps.push_back(at(expanded, 4, "button", "Information"));
  const Json information = run(taps, 6);
  ASSERT_NE(find(information, "label", "<b>System Information</b>"), nullptr) << information.dump();
  EXPECT_EQ((*find(information, "label", "Processor Count:"))["color"], grey);
  EXPECT_EQ((*find(information, "label", "Processor Count:"))["rect"][2], 240.0);

  taps.push_back(at(information, 6, "button", "screen"));
  const Json screen = run(taps, 8);
  ASSERT_NE(find(screen, "label", "<b>屏幕信息</b>"), nullptr) << screen.dump();
  EXPECT_NE(find(screen, "label", "1024 x 600 @ 60Hz"), nullptr);
  EXPECT_EQ((*find(screen, "button", "screen"))["color"], white);
  EXPECT_EQ((*find(screen, "button", "System"))["color"], grey);

  taps.push_back(at(screen, 8, "button", "Close"));
  const Json closed = run(taps, 10);
  ASSERT_NE(find(closed, "window", "DEBUGGER"), nullptr);
  EXPECT_EQ((*find(closed, "window", "DEBUGGER"))["rect"], Json({0.0, 0.0, 100.0, 60.0}));
  EXPECT_EQ(find(closed, "button", "Console"), nullptr);
}

TEST_F(PlayerConsoleTest, AMalformedInputLineIsNamedAndNothingRuns) {
  std::ofstream(dir / "bad.jsonl") << "{\"frame\": 1, \"type\": \"down\", \"x\": 1, \"y\": 1}\n"
                                   << "{\"frame\": 2, \"type\": \"press\", \"x\": 1, \"y\": 1}\n";
  const auto result = runGamehost({"run", dir / "game.apk", "--data", dir / "data", "--frames", "1", "--input",
                                   dir / "bad.jsonl"});
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_TRUE(contains(result.output, "bad.jsonl:2: \"type\" must be \"down\", \"move\" or \"up\"")) << result.output;
  EXPECT_FALSE(contains(result.output, "--------->Start")) << result.output;
}

}  // namespace
