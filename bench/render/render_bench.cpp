// One 1280 x 720 frame of the demo's loading screen (bg.png stretched over
// the screen, the status line, the progress bar) with the expanded console
// over it showing 300 log rows, against a plain loop that fills the frame
// and alpha-blends as many pixels as the frame's draws touched: the
// renderer's cost over touching each pixel once (target at most 1.5x). The
// two alternate in one run; the figures are medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "boot/LoadingScreen.h"
#include "console/DebuggerX.h"
#include "platform/Log.h"
#include "platform/WholeFile.h"
#include "platform/engine/Engine.h"
#include "platform/engine/render/Renderer.h"

namespace {

constexpr int kRounds = 31;
constexpr int kFramesPerRound = 10;

struct Scene {
  gh::engine::Engine engine;
  std::shared_ptr<DebuggerX> console;

  Scene() {
    engine.screen.width = 1280;
    engine.screen.height = 720;
    engine.gui.setScreenSize(1280, 720);
    const gh::boot::LoadingScreen loading = gh::boot::makeLoadingScreen(engine);
    auto picture = std::make_shared<gh::engine::Texture2D>(2, 2, gh::engine::Texture2D::kRGB565, false);
    if (!picture->LoadImage(gh::readWholeFile(GH_DEMO_PICTURE))) std::fprintf(stderr, "bench: bad %s\n", GH_DEMO_PICTURE);
    picture->Apply(false, true);
    loading.picture->texture = picture;
    loading.picture->color = {1, 1, 1, 1};
    loading.text->setText("资源包解压：42%,不消耗流量...");
    loading.bar->setFillAmount(0.42f);

    console = engine.createObject("DebuggerX").AddComponent<DebuggerX>();
    for (int i = 0; i < 300; ++i)
      console->LogHandler("socket: connected to 127.0.0.1:8765 after 3 attempts, row " + std::to_string(i),
                          "Main.lua:12: in function 'connect'", i % 10 == 0 ? gh::LogType::Warning : gh::LogType::Log);
    console->_expansion = true;
    console->_windowRect = {20, 20, 1240, 680};
    for (int i = 0; i < 2; ++i) {  // the second pass knows the scroll view's content height
      engine.gui.beginFrame({});
      console->OnGUI();
      engine.gui.endFrame();
    }
  }
};

// Fills the frame, then blends `pixels` pixels of one colour over it, row by row.
void plainLoop(std::vector<uint8_t>& frame, uint64_t pixels) {
  const size_t count = frame.size() / 4;
  for (size_t i = 0; i < count; ++i) frame[i * 4] = 0, frame[i * 4 + 1] = 0, frame[i * 4 + 2] = 0, frame[i * 4 + 3] = 255;
  const unsigned r = 200, g = 120, b = 40, a = 160;
  size_t at = 0;
  for (uint64_t n = 0; n < pixels; ++n) {
    uint8_t* d = frame.data() + at * 4;
    d[0] = static_cast<uint8_t>((r * a + d[0] * (255 - a)) / 255);
    d[1] = static_cast<uint8_t>((g * a + d[1] * (255 - a)) / 255);
    d[2] = static_cast<uint8_t>((b * a + d[2] * (255 - a)) / 255);
    if (++at == count) at = 0;
  }
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  gh::Log::setSink({});
  Scene scene;
  gh::engine::render::Renderer renderer;
  if (!renderer.fontProblem().empty()) std::fprintf(stderr, "%s\n", renderer.fontProblem().c_str());
  renderer.renderFrame(scene.engine);  // converts the picture and fills the glyph cache
  const uint64_t touched = renderer.pixelsTouched();
  std::vector<uint8_t> plain(1280 * 720 * 4);
  std::vector<double> frameTimes, loopTimes;
  unsigned sink = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) sink += renderer.renderFrame(scene.engine).rgba[i];
    frameTimes.push_back(seconds(start) / kFramesPerRound);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) {
      plainLoop(plain, touched);
      sink += plain[i];
    }
    loopTimes.push_back(seconds(start) / kFramesPerRound);
  }
  const double frame = median(frameTimes) * 1e3, loop = median(loopTimes) * 1e3;
  std::printf("render: %zu GUI items, %llu pixels touched (%.2f screens)\n", scene.engine.gui.drawList().size(),
              static_cast<unsigned long long>(touched), touched / (1280.0 * 720.0));
  std::printf("render: frame %.3f ms vs plain fill and blend %.3f ms: %.3f (target <= 1.5) [%u]\n", frame, loop,
              frame / loop, sink & 1);
  return 0;
}
