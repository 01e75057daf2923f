// The player's pictures: the demo's loading screen through --screenshot, and
// --window, refused without a display and clicked by hand (xdotool) under an
// X server the test starts itself (Xvfb).
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ChildProcess.h"
#include "support/TempDir.h"
#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using gh::test::runGamehost;
using gh::test::TempDir;
using Json = nlohmann::json;

// The demo's socket step must not find a stray server: a port nobody listens on.
const std::vector<std::string> kDemoEnv{"DEMO_ECHO_PORT=1", "DEMO_DOWNLOAD_URL="};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  static Picture load(const std::string& path) {
    Picture p;
    int channels = 0;
    uint8_t* pixels = stbi_load(path.c_str(), &p.width, &p.height, &channels, 4);
    if (!pixels) return p;
    p.rgba.assign(pixels, pixels + static_cast<size_t>(p.width) * p.height * 4);
    stbi_image_free(pixels);
    return p;
  }
  std::array<int, 3> at(int x, int y) const {
    const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2]};
  }
};

bool near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

TEST(PlayerPicture, TheDemosLoadingScreenAfterTheUnpack) {
  TempDir dir;
  const auto run = runGamehost({"run", "--data", dir / "data", "--fps", "0", "--screenshot", dir / "shot.png"}, kDemoEnv);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_TRUE(contains(run.output, "demo: all steps done, quitting")) << run.output;
  const Picture shot = Picture::load(dir / "shot.png");
  ASSERT_EQ(shot.width, 1280) << "the screen's size";
  ASSERT_EQ(shot.height, 720);

  // The bar, full after the unpack: the middle 80 % of the width, 28 to 40
  // pixels above the bottom, in its green fill. Its inner pixels, a border
  // left out.
  const std::array<int, 3> green{89, 204, 115};
  int barPixels = 0, greenPixels = 0;
  for (int y = 682; y < 690; ++y)
    for (int x = 132; x < 1148; ++x, ++barPixels) greenPixels += near(shot.at(x, y), green, 8);
  EXPECT_GE(greenPixels, barPixels * 99 / 100) << greenPixels << " of " << barPixels;

  // bg.png, stretched over the screen: a grid of points above the bar and
  // the status line against the picture's own pixels at the same place,
  // leaving out the demo's own button in the middle (x 540..740, y 310..410).
  const Picture bg = Picture::load(GH_SOURCE_DIR "/examples/demo/assets/bg.png");
  ASSERT_GT(bg.width, 0);
  int points = 0, matching = 0;
  for (int y = 20; y < 560; y += 55) {
    for (int x = 40; x < 1280; x += 80) {
      if (x >= 530 && x < 750 && y >= 300 && y < 420) continue;
      ++points;
      matching += near(shot.at(x, y), bg.at(x * bg.width / 1280, y * bg.height / 720), 12);
    }
  }
  EXPECT_GE(matching, points * 95 / 100) << matching << " of " << points;

  // The status line: white glyph pixels around the middle above the bar.
  int white = 0;
  for (int y = 636; y < 668; ++y)
    for (int x = 540; x < 740; ++x) white += near(shot.at(x, y), {255, 255, 255}, 40);
  EXPECT_GT(white, 100) << "no status text drawn";
}

TEST(PlayerPicture, AWindowWithoutADisplayIsRefused) {
  TempDir dir;
  const auto run = runGamehost({"run", "--data", dir / "data", "--window"},
                               {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_EQ(run.output, "gamehost run: --window: cannot open a window: no display (DISPLAY is not set)\n");
  EXPECT_FALSE(contains(run.output, "--------->Start")) << run.output;
}

// -- The window under an X server ---------------------------------------------

constexpr auto kXvfbStartLimit = std::chrono::seconds(20);
// SDL connects to D-Bus as it starts; the window run stays off the machine's
// buses (and libdbus keeps a read buffer to the end of the process, which the
// leak checker of the sanitizer build would report).
const std::string kNoBus = "unix:path=/nonexistent-gamehost-bus";

// An X server of the test's own on a display number it picks itself
// (-displayfd), unix socket only; stopped (and waited for) when destroyed.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      problem_ = "pipe failed";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 3);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24", nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + kXvfbStartLimit;
    char c = 0;
    while (Clock::now() < deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (pid_ < 0) problem_ = "fork failed";
    else if (number.empty() || c != '\n') problem_ = "Xvfb did not start (is the xvfb package installed?)";
    else display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& problem() const { return problem_; }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string problem_;
  std::string display_;
};

// Runs `command` in a shell with DISPLAY set, ended by `timeout` after
// `seconds`; its standard output, or nullopt when it failed.
std::optional<std::string> xdotool(const std::string& display, const std::string& command, int seconds) {
  const std::string line = "DISPLAY=" + display + " timeout " + std::to_string(seconds) + " xdotool " + command;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// The highest frame number among DIR's frame-NNNNNN.png files, 0 for none.
int64_t lastFrameWritten(const fs::path& dir) {
  int64_t last = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    long long frame = 0;
    if (std::sscanf(entry.path().filename().c_str(), "frame-%lld.png", &frame) == 1) last = std::max<int64_t>(last, frame);
  }
  return last;
}

class PlayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A game that keeps running until it is stopped.
    gh::test::writeZip(dir / "lua.zip", {{"cfg", "v1"}, {"src/Lua/Main.lua", "function Main() print('game runs') end"}});
    gh::test::writeZip(dir / "game.apk",
                       {{"assets/cfg", "v1"}, {"assets/lua.zip", gh::test::readFile(dir / "lua.zip")}});
  }
  std::vector<std::string> args(const std::string& gui) const {
    return {"run", dir / "game.apk", "--data", dir / "data", "--screen", "800x600", "--console", "--dump-gui", gui};
  }
  TempDir dir;
};

TEST_F(PlayerWindowTest, AClickOnTheFrameRateButtonOpensTheConsole) {
  // Where the button is drawn, from a run without a window.
  auto first = args(dir / "first.json");
  first.insert(first.end(), {"--fps", "0", "--frames", "3"});
  const auto headless = runGamehost(first);
  ASSERT_EQ(headless.exitCode, 0) << headless.output;
  std::optional<Json> button;
  for (const Json& item : Json::parse(gh::test::readFile(dir / "first.json")))
    if (item["kind"] == "button" && item["text"].get<std::string>().starts_with("FPS:")) button = item;
  ASSERT_TRUE(button) << gh::test::readFile(dir / "first.json");
  const Json& r = (*button)["rect"];
  const int x = static_cast<int>(r[0].get<float>() + r[2].get<float>() / 2);
  const int y = static_cast<int>(r[1].get<float>() + r[3].get<float>() / 2);

  Xvfb xvfb;
  if (!xvfb.problem().empty()) GTEST_SKIP() << "no X server for the window test: " << xvfb.problem();

  // The window run: every frame written, so the driver sees frames pass.
  fs::create_directory(dir / "frames");
  auto windowed = args(dir / "gui.json");
  windowed.insert(windowed.end(), {"--window", "--screenshot-every", "1", dir / "frames"});
  std::string failure;
  std::thread driver;
  // Waits until frame `frame` is written; false at the deadline.
  const auto frameWritten = [&](int64_t frame) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (lastFrameWritten(dir / "frames") < frame && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return lastFrameWritten(dir / "frames") >= frame;
  };
  const auto drive = [&](pid_t player) {
    const auto window = xdotool(xvfb.display(), "search --sync --onlyvisible --name '^gamehost$'", 30);
    if (!window || window->empty()) {
      failure = "the window did not show";
    } else if (!frameWritten(2)) {
      // A press is aimed at what the last frame drew: the button must be on show.
      failure = "the player drew no frames";
    } else if (!xdotool(xvfb.display(),
                        "mousemove --sync --window " + window->substr(0, window->find('\n')) + " " +
                            std::to_string(x) + " " + std::to_string(y) + " click 1",
                        10)) {
      failure = "xdotool could not click";
    } else {
      // The click is with the player's connection now: the frame after the
      // next one has read it, the one after that draws its result.
      if (!frameWritten(lastFrameWritten(dir / "frames") + 3)) failure = "the player stopped drawing frames";
    }
    // Ctrl-C: the player ends after its current frame and writes the dump.
    ::kill(player, SIGINT);
  };
  const auto run = runGamehost(windowed,
                               {"DISPLAY=" + xvfb.display(), "SDL_VIDEODRIVER=", "DBUS_SYSTEM_BUS_ADDRESS=" + kNoBus,
                                "DBUS_SESSION_BUS_ADDRESS=" + kNoBus},
                               {},
                               std::chrono::seconds(90), SIGKILL, {},
                               [&](pid_t player) { driver = std::thread(drive, player); });
  if (driver.joinable()) driver.join();
  ASSERT_EQ(failure, "") << run.output;
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "game runs")) << run.output;

  const Json gui = Json::parse(gh::test::readFile(dir / "gui.json"));
  bool expanded = false, consoleTab = false;
  for (const Json& item : gui) {
    if (item["kind"] == "window" && item["text"] == "DEBUGGER") expanded = item["rect"] == Json({0.0, 0.0, 1200.0, 800.0});
    if (item["kind"] == "button" && item["text"] == "Console") consoleTab = true;
  }
  EXPECT_TRUE(expanded) << gui.dump();
  EXPECT_TRUE(consoleTab) << gui.dump();
}

}  // namespace
