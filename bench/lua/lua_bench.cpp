// The script host's two hot paths, each next to plain LuaJIT in one run:
//
// - a Lua function called from C++ through an (int32) callback adapter,
//   against a loop of lua_pcall calling the same function (target: at most
//   1.5 times its cost);
// - `require` of 1,000 small modules through the script file loader with
//   the boot's hooks installed (the boot component itself, started without
//   an unpack, reading the scripts out of the package), against a plain
//   package.path search of the same files on disk. Also shown: the loader
//   over the unpacked files without hooks, as the boot leaves it after an
//   unpack.
//
// Run: lua_bench --benchmark_repetitions=9 (medians are compared).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "boot/Main.h"
#include "boot/ScriptFileLoader.h"
#include "platform/Callback.h"
#include "platform/Log.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Ui.h"
#include "platform/lua/Delegates.h"
#include "platform/lua/LuaHost.h"
#include "script/bind/install.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using gh::lua::LuaHost;

constexpr int kCallsPerIteration = 1000;
constexpr int kModules = 1000;

// The function both call paths run.
constexpr const char* kCallee = "local sum = 0\nfunction callee(n) sum = sum + n end";

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// -- Callback adapter -------------------------------------------------------------

void BM_AdapterCall(benchmark::State& state) {
  LuaHost host;
  lua_State* L = host.state();
  host.doString(kCallee);
  lua_getglobal(L, "callee");
  const gh::Callback<void(int32_t)> callback = gh::lua::Value<gh::Callback<void(int32_t)>>::check(L, -1);
  lua_pop(L, 1);
  for (auto _ : state)
    for (int32_t i = 0; i < kCallsPerIteration; ++i) callback(i);
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(BM_AdapterCall);

void BM_PlainPcall(benchmark::State& state) {
  LuaHost host;
  lua_State* L = host.state();
  host.doString(kCallee);
  lua_getglobal(L, "callee");
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    for (int32_t i = 0; i < kCallsPerIteration; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushnumber(L, i);
      if (lua_pcall(L, 1, 0, 0) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_pop(L, 1);
        return;
      }
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(BM_PlainPcall);

// -- require ------------------------------------------------------------------------

std::string moduleName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "mod%04d", i);
  return name;
}

// Clears the modules from package.loaded and requires every one again.
constexpr const char* kRequireAll = R"(
  local names = {}
  for i = 0, 999 do names[#names + 1] = string.format('mod%04d', i) end
  function requireAll()
    local loaded = package.loaded
    for i = 1, #names do loaded[names[i]] = nil end
    local n = 0
    for i = 1, #names do n = n + require(names[i]).id end
    return n
  end
)";

// The game's package and its unpacked scripts: assets/cfg, a main script
// and the modules under assets/src/Lua/, stored without compression like
// the scripts of a real package.
class Fixture {
 public:
  Fixture() {
    std::map<std::string, std::string> scripts;
    scripts["src/Lua/Main.lua"] = "function Main() end";
    for (int i = 0; i < kModules; ++i)
      scripts["src/Lua/" + moduleName(i) + ".lua"] =
          "local M = { id = 1, name = '" + moduleName(i) + "' }\nfunction M.get() return M.name end\nreturn M\n";
    std::vector<gh::test::ZipEntry> entries{{"assets/cfg", "v1", false, ZIP_CM_STORE}};
    for (const auto& [name, content] : scripts) {
      entries.push_back({"assets/" + name, content, false, ZIP_CM_STORE});
      gh::test::writeFile(unpackedDir() / name, content);
    }
    gh::test::writeZip(packagePath().string(), entries);
  }

  fs::path packagePath() const { return root_.path() / "game.apk"; }
  fs::path dataDir() const { return root_.path() / "data"; }
  fs::path unpackedDir() const { return root_.path() / "unpacked"; }

 private:
  gh::test::TempDir root_;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The player's start-up without an unpack: the main state with the bindings,
// the loading screen's widgets, and the boot component, which installs its
// search patterns and hooks and runs the main script.
class BootedPlayer {
 public:
  BootedPlayer() : activity_(fixture().packagePath().string()) {
    gh::android::Activity::setCurrent(&activity_);
    LuaHost& host = LuaHost::openMain();
    gh::script::installBindings(host);
    host.setSource(ScriptFileLoader::scriptSource());
    engine_.persistentDataPath = fixture().dataDir().string() + "/";
    fs::create_directories(fixture().dataDir());
    engine_.createObject("Canvas/Loading/Bg/Text").AddComponent<gh::engine::Text>();
    engine_.createObject("Canvas/Loading/Bg/Bar").AddComponent<gh::engine::Image>();
    main_ = engine_.createObject("Main").AddComponent<Main>(false);
    for (int frame = 0; frame < 100 && main_->phase() != Main::Phase::Running; ++frame) engine_.step(0.02);
    check(main_->phase() == Main::Phase::Running, "the boot did not start the scripts: " + main_->failure());
    host.doString(kRequireAll);
  }
  ~BootedPlayer() {
    engine_.shutdown();
    LuaHost::closeMain();
    gh::android::Activity::setCurrent(nullptr);
    ScriptFileLoader::Instance().reset();
  }

 private:
  gh::android::Activity activity_;
  gh::engine::Engine engine_;
  std::shared_ptr<Main> main_;
};

std::unique_ptr<BootedPlayer> player;

void runRequireAll(benchmark::State& state, lua_State* L) {
  for (auto _ : state) {
    lua_getglobal(L, "requireAll");
    if (lua_pcall(L, 0, 1, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      return;
    }
    if (lua_tointeger(L, -1) != kModules) {
      state.SkipWithError("a module did not load");
      lua_pop(L, 1);
      return;
    }
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * kModules);
}

void BM_RequireThroughBootHooks(benchmark::State& state) {
  if (!player) player = std::make_unique<BootedPlayer>();
  runRequireAll(state, LuaHost::main()->state());
}
BENCHMARK(BM_RequireThroughBootHooks)->Unit(benchmark::kMillisecond);

// The same loader and search list with the hooks taken off, over the
// unpacked copy in the data directory (what the boot leaves after an
// unpack, when the scripts are read straight from files).
void BM_RequireThroughLoaderFiles(benchmark::State& state) {
  if (!player) player = std::make_unique<BootedPlayer>();
  ScriptFileLoader& loader = ScriptFileLoader::Instance();
  const auto exists = std::exchange(loader.ExistsFileProxy, {});
  const auto read = std::exchange(loader.ReadFileProxy, {});
  const auto paths = loader.searchPaths;
  loader.searchPaths = gh::makeStringArray();
  for (const char* pattern : {"/?", "/src/Lua/?.lua", "/src/ToLua/Lua/?.lua"})
    loader.AddSearchPath(fixture().unpackedDir().string() + pattern);
  runRequireAll(state, LuaHost::main()->state());
  loader.searchPaths = paths;
  loader.ExistsFileProxy = exists;
  loader.ReadFileProxy = read;
}
BENCHMARK(BM_RequireThroughLoaderFiles)->Unit(benchmark::kMillisecond);

void BM_RequirePlainPackagePath(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_getglobal(L, "package");
  // The boot's search list, as a package.path.
  const std::string dir = fixture().unpackedDir().string();
  const std::string path = dir + "/?;" + dir + "/src/Lua/?.lua;" + dir + "/src/ToLua/Lua/?.lua";
  lua_pushstring(L, path.c_str());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
  if (luaL_dostring(L, kRequireAll) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
  } else {
    runRequireAll(state, L);
  }
  lua_close(L);
}
BENCHMARK(BM_RequirePlainPackagePath)->Unit(benchmark::kMillisecond);

// Prints the usual table, then time per call / per module and the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With --benchmark_repetitions the median of the repetitions counts (the
  // machine is shared; single runs drift), else the one run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.str();
      if (!median && medians_.count(name)) continue;
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end() || it->second.value <= 0) continue;
      nsPerItem_[name] = 1e9 / it->second.value;
      if (median) medians_.insert(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nCallback adapter (int32), per call:\n");
    line("adapter", "BM_AdapterCall", "ns");
    line("plain lua_pcall", "BM_PlainPcall", "ns");
    ratio("adapter / lua_pcall", "BM_AdapterCall", "BM_PlainPcall", "target <= 1.5");
    std::printf("\nrequire of %d modules, per module:\n", kModules);
    line("loader with the boot's hooks (package)", "BM_RequireThroughBootHooks", "us", 1e-3);
    line("loader over unpacked files, no hooks", "BM_RequireThroughLoaderFiles", "us", 1e-3);
    line("plain package.path", "BM_RequirePlainPackagePath", "us", 1e-3);
    ratio("boot hooks / package.path", "BM_RequireThroughBootHooks", "BM_RequirePlainPackagePath", "reported");
    ratio("loader files / package.path", "BM_RequireThroughLoaderFiles", "BM_RequirePlainPackagePath", "reported");
  }

 private:
  void line(const char* what, const std::string& name, const char* unit, double scale = 1) {
    auto it = nsPerItem_.find(name);
    if (it != nsPerItem_.end()) std::printf("  %-42s %10.2f %s\n", what, it->second * scale, unit);
  }
  void ratio(const char* what, const std::string& ours, const std::string& base, const char* target) {
    if (!nsPerItem_.count(ours) || !nsPerItem_.count(base)) return;
    std::printf("  %-42s %10.3f (%s)\n", what, nsPerItem_[ours] / nsPerItem_[base], target);
  }
  std::map<std::string, double> nsPerItem_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  gh::Log::setSink(nullptr);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int status = 0;
  try {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lua_bench: %s\n", e.what());
    status = 1;
  }
  player.reset();
  benchmark::Shutdown();
  return status;
}
