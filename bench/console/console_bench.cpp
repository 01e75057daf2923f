// The debug console's costs: one GUI pass of the expanded console on its log
// tab with 100 and with 100,000 captured lines (the pass should follow the
// rows in sight, not the lines captured: target at most 2x), and capturing
// one log line next to appending the same record to a vector (target at most
// 1.5x). The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "console/DebuggerX.h"
#include "platform/engine/Engine.h"

namespace {

const std::string kMessage = "socket: connected to 127.0.0.1:8765 after 3 attempts, 42 frames queued";
const std::string kStack = "Main.lua:12: in function 'connect'\nMain.lua:40: in function 'Main'\n[C]: in ?";
constexpr int kBatch = 10000;

struct Console {
  gh::engine::Engine engine;
  std::shared_ptr<DebuggerX> console = engine.createObject("Debugger").AddComponent<DebuggerX>();

  explicit Console(int lines) {
    for (int i = 0; i < lines; ++i)
      console->LogHandler(kMessage + " #" + std::to_string(i), kStack, i % 10 == 0 ? gh::LogType::Warning
                                                                               : gh::LogType::Log);
    console->_expansion = true;
    console->_windowRect = {0, 0, 1200, 800};
    pass();  // the scroll view learns its content height
  }
  void pass() {
    engine.gui.beginFrame({});
    console->OnGUI();
    engine.gui.endFrame();
  }
};

void BM_GuiPass(benchmark::State& state) {
  Console c(static_cast<int>(state.range(0)));
  // Half-way down the list.
  c.console->_scrollLogView.y = static_cast<float>(state.range(0)) * 12;
  for (auto _ : state) {
    c.pass();
    benchmark::DoNotOptimize(c.engine.gui.drawList().data());
  }
  state.counters["items"] = static_cast<double>(c.engine.gui.drawList().size());
}

void BM_Capture(benchmark::State& state) {
  Console c(0);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) c.console->LogHandler(kMessage, kStack, gh::LogType::Log);
    state.PauseTiming();
    c.console->clearLog();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_AppendToVector(benchmark::State& state) {
  std::vector<LogData> lines;
  const std::string time = "12:34:56";
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) lines.push_back({time, "Info", kMessage, kStack});
    state.PauseTiming();
    lines.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_GuiPass)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Capture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendToVector)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  gh::bench::RatioReporter reporter({
      {"GUI pass, 100,000 lines vs 100", "BM_GuiPass/100000", "BM_GuiPass/100", 2.0},
      {"capture vs vector append", "BM_Capture", "BM_AppendToVector", 1.5},
  });
  return gh::bench::runBenchmarks(argc, argv, reporter);
}
