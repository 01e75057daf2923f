// Raycasting a pointer against a canvas of 1,000 graphics (images in a 40 x
// 25 grid over a 1280x720 screen) next to a plain loop testing the same
// 1,000 screen rectangles (target at most 2x), in one run. The raycast is
// timed with the frame's layout in place, as every raycast after the first
// of a frame finds it; a frame step with and without one raycast shows what
// laying the canvas out adds to the first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GraphicRaycaster.h"
#include "platform/engine/RectTransform.h"

namespace {

using namespace gh::engine;

constexpr int kColumns = 40, kRows = 25;

struct Board {
  Engine engine;
  std::shared_ptr<GraphicRaycaster> raycaster;
  PointerEventData pointer;
  std::vector<Rect> rects;

  Board() {
    GameObject& canvas = engine.createObject("Canvas");
    canvas.AddComponent<Canvas>();
    raycaster = canvas.AddComponent<GraphicRaycaster>();
    for (int i = 0; i < kColumns * kRows; ++i) {
      GameObject& cell = canvas.addChild("Cell" + std::to_string(i));
      auto rt = cell.AddComponent<RectTransform>();
      rt->anchorMin = rt->anchorMax = {0, 0};
      rt->pivot = {0, 0};
      rt->anchoredPosition = {static_cast<float>(i % kColumns) * 32, static_cast<float>(i / kColumns) * 28.8f};
      rt->sizeDelta = {30, 27};
      cell.AddComponent<Image>();
      rects.push_back(*screenRectOf(cell));
    }
    pointer.position = {641, 361};
    engine.step(0.02);
  }
};

Board& board() {
  static Board b;
  return b;
}

bool contains(const Rect& r, Vector2 p) { return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height; }

void BM_Raycast(benchmark::State& state) {
  Board& b = board();
  std::vector<RaycastResult> results;
  for (auto _ : state) {
    results.clear();
    b.raycaster->Raycast(b.pointer, results);
    benchmark::DoNotOptimize(results.data());
  }
  if (results.size() != 1) state.SkipWithError("the pointer should hit exactly one cell");
}

void BM_PlainLoop(benchmark::State& state) {
  Board& b = board();
  std::vector<size_t> hits;
  for (auto _ : state) {
    hits.clear();
    for (size_t i = 0; i < b.rects.size(); ++i)
      if (contains(b.rects[i], b.pointer.position)) hits.push_back(i);
    benchmark::DoNotOptimize(hits.data());
  }
  if (hits.size() != 1) state.SkipWithError("the pointer should hit exactly one cell");
}

void BM_FrameStep(benchmark::State& state) {
  Board& b = board();
  for (auto _ : state) b.engine.step(0);
}

void BM_FrameStepAndFirstRaycast(benchmark::State& state) {
  Board& b = board();
  std::vector<RaycastResult> results;
  for (auto _ : state) {
    b.engine.step(0);
    results.clear();
    b.raycaster->Raycast(b.pointer, results);
    benchmark::DoNotOptimize(results.data());
  }
}

BENCHMARK(BM_Raycast)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FrameStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStepAndFirstRaycast)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  gh::bench::RatioReporter reporter(
      {{"raycast of 1,000 graphics vs a plain loop over their rectangles", "BM_Raycast", "BM_PlainLoop", 2.0}});
  const int status = gh::bench::runBenchmarks(argc, argv, reporter);
  const auto& t = reporter.times();
  if (t.count("BM_FrameStep") && t.count("BM_FrameStepAndFirstRaycast"))
    std::printf("laying the canvas out for the first raycast of a frame: %.1f us\n",
                t.at("BM_FrameStepAndFirstRaycast").value - t.at("BM_FrameStep").value);
  return status;
}
