// Bound members against plain Lua C functions doing the same work, in one
// run (target: at most 1.3 times their cost), and what each call costs in
// C++ heap allocations (target: none for value types):
//
// - transform.position read and written through the class binding, against
//   a C function pair reading and writing the same engine transform;
// - a bound method with two number arguments, against the textbook C
//   binding of the same method (a metatable with an __index table, the
//   object checked with luaL_checkudata);
// - one script function converted to a callback a million times through the
//   adapter cache: the adapters alive and the memory held afterwards stay
//   flat (reported as counters).
//
// Run: binding_bench --benchmark_repetitions=9 (medians are compared).
#include <benchmark/benchmark.h>

#include "platform/Callback.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Bindings.h"
#include "platform/lua/Delegates.h"
#include "platform/lua/LuaHost.h"
#include "script/bind/install.h"
#include "support/AllocationCounter.h"

namespace {

using gh::lua::LuaHost;
using gh::test::AllocationCounter;
constexpr int kCallsPerIteration = 1000;

// A bound class with one two-argument method, and the same work as a plain
// C function.
struct Accumulator {
  double total = 0;
  void add(double a, double b) { total += a * b; }
};

// The plain functions check their object as any C binding must (the role
// of luaL_checkudata), with the host's own check of an object box, and
// raise their errors with luaL_error.
template <class T>
T& objectAt(lua_State* L) {
  T* object = gh::lua::toObject<T>(L, 1);
  if (!object) luaL_error(L, "bad argument #1 (object expected)");
  return *object;
}

// The textbook C binding of the same method: a userdata under its own
// metatable whose __index table holds `add`, checked with luaL_checkudata.
constexpr const char* kPlainAccumulator = "PlainAccumulator";

int plainAdd(lua_State* L) {
  auto* acc = static_cast<Accumulator*>(luaL_checkudata(L, 1, kPlainAccumulator));
  acc->add(luaL_checknumber(L, 2), luaL_checknumber(L, 3));
  return 0;
}

void pushPlainAccumulator(lua_State* L) {
  new (lua_newuserdata(L, sizeof(Accumulator))) Accumulator();
  if (luaL_newmetatable(L, kPlainAccumulator)) {
    lua_newtable(L);
    lua_pushcfunction(L, plainAdd);
    lua_setfield(L, -2, "add");
    lua_setfield(L, -2, "__index");
  }
  lua_setmetatable(L, -2);
}

gh::engine::Transform& transformAt(lua_State* L) { return objectAt<gh::engine::Transform>(L); }

int plainGetPosition(lua_State* L) {
  gh::lua::Value<gh::engine::Vector3>::push(L, transformAt(L).position());
  return 1;
}

int plainSetPosition(lua_State* L) {
  transformAt(L).setPosition(gh::lua::Value<gh::engine::Vector3>::check(L, 2));
  return 0;
}

// A host with every binding, a transform `t` under a parent, an accumulator
// `acc`, and the plain functions as globals.
struct Fixture {
  Fixture() {
    gh::Log::setSink(nullptr);
    gh::script::installBindings(host);
    lua_State* L = host.state();
    gh::lua::ClassBuilder<Accumulator>(L, "Accumulator").constructor<>().method("add", &Accumulator::add);
    pushPlainAccumulator(L);
    lua_setglobal(L, "plainAcc");
    lua_register(L, "plainGetPosition", plainGetPosition);
    lua_register(L, "plainSetPosition", plainSetPosition);
    host.doString(R"(
      local parent = GameObject.New('parent').transform
      parent.localPosition = Vector3.New(1, 2, 3)
      t = GameObject.New('child').transform
      t:SetParent(parent)
      acc = Accumulator.New()
    )");
  }
  void run(benchmark::State& state, const char* loop) {
    host.doString(std::string("function bench(n) ") + loop + " end");
    lua_State* L = host.state();
    lua_getglobal(L, "bench");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushinteger(L, kCallsPerIteration);
      AllocationCounter::watch(0, pthread_self());
      if (lua_pcall(L, 1, 0, 0) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_pop(L, 1);
        return;
      }
      state.counters["allocs/call"] = static_cast<double>(AllocationCounter::count(0)) / kCallsPerIteration;
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
  }
  gh::engine::Engine engine;
  LuaHost host;
};

void BM_BoundPosition(benchmark::State& state) {
  Fixture f;
  f.run(state, "local t = t for i = 1, n do local p = t.position t.position = p end");
}
BENCHMARK(BM_BoundPosition);

void BM_PlainPosition(benchmark::State& state) {
  Fixture f;
  f.run(state, "local t, get, set = t, plainGetPosition, plainSetPosition "
               "for i = 1, n do local p = get(t) set(t, p) end");
}
BENCHMARK(BM_PlainPosition);

void BM_BoundMethodTwoArguments(benchmark::State& state) {
  Fixture f;
  f.run(state, "local acc = acc for i = 1, n do acc:add(i, 2) end");
}
BENCHMARK(BM_BoundMethodTwoArguments);

void BM_PlainMethodTwoArguments(benchmark::State& state) {
  Fixture f;
  f.run(state, "local acc = plainAcc for i = 1, n do acc:add(i, 2) end");
}
BENCHMARK(BM_PlainMethodTwoArguments);

// One function converted a million times while a field holds its callback
// (the cache's case): one adapter and flat memory. Then the same with each
// callback dropped at once and a frame's release every 1,000 conversions.
void BM_ConvertThroughCache(benchmark::State& state) {
  Fixture f;
  lua_State* L = f.host.state();
  f.host.doString("function handler(n) end");
  using Action = gh::Callback<void(int32_t)>;
  constexpr int kConversions = 1000000;
  const bool held = state.range(0) != 0;
  for (auto _ : state) {
    lua_getglobal(L, "handler");
    Action field = held ? gh::lua::Value<Action>::check(L, -1) : Action();
    f.host.collect();
    lua_gc(L, LUA_GCCOLLECT, 0);
    const int64_t bytesBefore = AllocationCounter::liveBytes();
    const int luaKbBefore = lua_gc(L, LUA_GCCOUNT, 0);
    for (int i = 0; i < kConversions; ++i) {
      Action callback = gh::lua::Value<Action>::check(L, -1);
      benchmark::DoNotOptimize(callback);
      if (!held && i % 1000 == 999) f.host.collect();
    }
    state.counters["adapters"] = static_cast<double>(f.host.bindings().liveAdapters());
    f.host.collect();
    lua_gc(L, LUA_GCCOLLECT, 0);
    state.counters["heapGrowthBytes"] = static_cast<double>(AllocationCounter::liveBytes() - bytesBefore);
    state.counters["luaGrowthKB"] = lua_gc(L, LUA_GCCOUNT, 0) - luaKbBefore;
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * kConversions);
}
BENCHMARK(BM_ConvertThroughCache)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
