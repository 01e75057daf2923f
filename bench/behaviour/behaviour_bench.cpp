// One engine frame of 1,000 LuaBehaviour objects, each bound by the main
// script's "bind" with an onUpdate that counts into its table, next to 1,000
// plain lua_pcall calls of the same function on the same tables (target at
// most 1.5x), in one run. The frame is a whole Engine::step at 60 frames a
// second: fixed ticks when due, frame and late ticks of every object, the
// client's delayed releases. The behaviours' frame ticks called directly,
// without the engine's passes, show what the bridge itself costs.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "BenchRatios.h"
#include "components/LuaBehaviour.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaHost.h"
#include "script/bind/install.h"

namespace {

constexpr int kObjects = 1000;

constexpr const char* kMain = R"(
  function count(t) t.n = t.n + 1 end
  tables = {}
  function bind(b)
    local t = {n = 0}
    tables[#tables + 1] = t
    b.component = t
    b.onUpdate = count
  end
  function Main() end
)";

struct Scene {
  gh::lua::LuaHost host;
  gh::engine::Engine engine;
  std::vector<std::shared_ptr<gh::LuaBehaviour>> behaviours;

  Scene() {
    gh::ScriptHost::setCurrent(&host);
    gh::script::installBindings(host);
    host.setSource([](const std::string& name) -> std::optional<gh::ScriptChunk> {
      if (name != "Main.lua") return std::nullopt;
      const std::string text = kMain;
      return gh::ScriptChunk{gh::Bytes(text.begin(), text.end()), "@Main.lua"};
    });
    host.attachClient(engine.createObject("Client"));
    for (int i = 0; i < kObjects; ++i)
      behaviours.push_back(engine.createObject("Object" + std::to_string(i)).AddComponent<gh::LuaBehaviour>());
    engine.step(1.0 / 60);
  }
  ~Scene() {
    engine.shutdown();
    gh::ScriptHost::setCurrent(nullptr);
  }
  // The count of the first object's table.
  double firstCount() {
    lua_State* L = host.state();
    lua_getglobal(L, "tables");
    lua_rawgeti(L, -1, 1);
    lua_getfield(L, -1, "n");
    const double n = lua_tonumber(L, -1);
    lua_pop(L, 3);
    return n;
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_BehaviourFrame(benchmark::State& state) {
  Scene& s = scene();
  const double before = s.firstCount();
  int64_t frames = 0;
  for (auto _ : state) {
    s.engine.step(1.0 / 60);
    ++frames;
  }
  if (s.firstCount() - before != static_cast<double>(frames)) state.SkipWithError("onUpdate missed a frame");
}

// The bridge alone: each behaviour's frame tick called directly, without
// the engine's passes over the scene.
void BM_BehaviourUpdates(benchmark::State& state) {
  Scene& s = scene();
  const double before = s.firstCount();
  int64_t rounds = 0;
  for (auto _ : state) {
    for (const auto& b : s.behaviours) b->Update();
    ++rounds;
  }
  if (s.firstCount() - before != static_cast<double>(rounds)) state.SkipWithError("onUpdate missed a call");
}

void BM_PlainPcalls(benchmark::State& state) {
  Scene& s = scene();
  lua_State* L = s.host.state();
  lua_getglobal(L, "count");
  const int function = luaL_ref(L, LUA_REGISTRYINDEX);
  std::vector<int> tables;
  lua_getglobal(L, "tables");
  for (int i = 1; i <= kObjects; ++i) {
    lua_rawgeti(L, -1, i);
    tables.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  lua_pop(L, 1);
  const double before = s.firstCount();
  int64_t rounds = 0;
  for (auto _ : state) {
    for (int table : tables) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, function);
      lua_rawgeti(L, LUA_REGISTRYINDEX, table);
      if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
    ++rounds;
  }
  if (s.firstCount() - before != static_cast<double>(rounds)) state.SkipWithError("a call failed");
  for (int table : tables) luaL_unref(L, LUA_REGISTRYINDEX, table);
  luaL_unref(L, LUA_REGISTRYINDEX, function);
}

BENCHMARK(BM_BehaviourFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BehaviourUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPcalls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The player always runs other threads, and then every shared-pointer
  // count is atomic: so is this program's, for figures that hold there.
  std::thread([] {}).join();
  gh::bench::RatioReporter reporter(
      {{"a frame of 1,000 LuaBehaviour onUpdate calls vs 1,000 plain lua_pcall calls", "BM_BehaviourFrame",
        "BM_PlainPcalls", 1.5},
       {"the 1,000 frame ticks alone (no engine passes) vs the same plain calls", "BM_BehaviourUpdates",
        "BM_PlainPcalls", 1.5}});
  return gh::bench::runBenchmarks(argc, argv, reporter);
}
