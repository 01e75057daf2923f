// The socket worker's delivery into Lua.
//
//   UpdateIntoLua      update() alone on a full receive queue (127 frames of
//                      1,000 body bytes): ns per delivered byte, heap
//                      allocations per frame, Lua heap bytes per frame.
//   FloodToLuaOnRecv   the echo server floods 1,000-byte frames as fast as the
//                      host acknowledges them (a Lua onRecv counts and checks
//                      them, the script acknowledges after every update):
//                      frames/s, update ns per byte, allocations per frame on
//                      the main and the worker thread after init.
//   WorkerIdle         connected and idle: the worker's CPU time per wall time.
//
// Targets: update <= 15 ns per delivered byte, 0 allocations per frame,
// idle worker < 2 % of one core.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "net/EchoServer.h"
#include "net/SocketManager.h"
#include "platform/Log.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaHost.h"
#include "script/bind/install.h"
#include "support/AllocationCounter.h"


namespace {

using Clock = std::chrono::steady_clock;
using gh::test::AllocationCounter;
constexpr int kMainSlot = 0;
constexpr int kWorkerSlot = 1;
constexpr int32_t BODY = 1000;
constexpr int32_t FRAME = BODY + 2;

// The figures of the last run of each benchmark, printed against their
// targets at the end.
struct Figures {
  double updateNsPerByte = -1;
  double updateAllocsPerFrame = -1;
  double luaBytesPerFrame = -1;
  double floodFramesPerSecond = -1;
  double floodUpdateNsPerByte = -1;
  double floodAllocsPerFrame = -1;
  double idleWorkerCpuPercent = -1;
} figures;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double threadCpuSeconds(pthread_t thread) {
  clockid_t clock;
  timespec ts{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The script side: a receive table and an onRecv that counts the frames and
// checks their sequence numbers (body bytes 0..3, little-endian).
const char* const kScript = R"(
  recv = {}
  frames, acked, outOfOrder = 0, 0, 0
  SocketManager.setup(recv)
  SocketManager.onRecv = function(count)
    local sequence = recv[1] + 256 * (recv[2] + 256 * (recv[3] + 256 * recv[4]))
    if sequence ~= frames or count ~= 1000 then outOfOrder = outOfOrder + 1 end
    frames = frames + 1
  end
  -- Tells the flooding server how many frames arrived since the last call.
  function acknowledge()
    local n = frames - acked
    if n == 0 then return end
    local buf = SocketManager.getBufSend()
    buf[1] = 0
    buf[2] = n % 256
    buf[3] = math.floor(n / 256)
    SocketManager.send(4)
    acked = frames
  end
)";

// A Lua state with the bindings, SocketManager reset before and after.
class LuaSide {
 public:
  LuaSide() {
    gh::Log::setSink(nullptr);
    SocketManager::reset();
    gh::script::installBindings(host_);
    host_.doString(kScript, "=bench");
  }
  ~LuaSide() {
    SocketManager::reset();
    gh::Log::resetSink();
  }
  lua_State* L() { return host_.state(); }
  double number(const char* name) {
    lua_getglobal(L(), name);
    const double value = lua_tonumber(L(), -1);
    lua_pop(L(), 1);
    return value;
  }
  void call(const char* function) {
    lua_getglobal(L(), function);
    if (lua_pcall(L(), 0, 0, 0) != 0) {
      const std::string error = lua_tostring(L(), -1);
      lua_pop(L(), 1);
      throw std::runtime_error(error);
    }
  }
  // Lua heap size in bytes.
  double heapBytes() { return lua_gc(L(), LUA_GCCOUNT, 0) * 1024.0 + lua_gc(L(), LUA_GCCOUNTB, 0); }

 private:
  gh::lua::LuaHost host_;
};

// Fills the receive queue with 127 frames as the worker would (no worker runs).
void fillReceiveQueue(uint32_t& sequence) {
  SocketManager::Queue& q = SocketManager::state().qRecv;
  while (gh::Bytes* slot = q.back()) {
    uint8_t* s = slot->data();
    s[0] = static_cast<uint8_t>((BODY - 1) & 0xFF);
    s[1] = static_cast<uint8_t>((BODY - 1) >> 8);
    for (int b = 0; b < 4; ++b) s[2 + b] = static_cast<uint8_t>(sequence >> (8 * b));
    ++sequence;
    q.push();
  }
}

void UpdateIntoLua(benchmark::State& state) {
  LuaSide lua;
  SocketManager::State& s = SocketManager::state();
  s.qRecv.init(SocketManager::RECV_QUEUE_SLOTS, SocketManager::RECV_SLOT_SIZE);
  s.step.publish(SocketManager::STEP_REPORTED);
  uint32_t sequence = 0;
  // One warm-up round grows the table to its size.
  fillReceiveQueue(sequence);
  SocketManager::update();

  uint64_t frames = 0;
  uint64_t allocations = 0;
  double luaBytes = 0;
  Clock::duration inUpdate{};
  for (auto _ : state) {
    // The collector runs between rounds, so that the heap difference is
    // what one round leaves behind.
    lua_gc(lua.L(), LUA_GCCOLLECT, 0);
    lua_gc(lua.L(), LUA_GCSTOP, 0);
    fillReceiveQueue(sequence);
    const int32_t queued = s.qRecv.count();
    const double heapBefore = lua.heapBytes();
    AllocationCounter::watch(kMainSlot, pthread_self());
    const auto t0 = Clock::now();
    SocketManager::update();
    const auto elapsed = Clock::now() - t0;
    AllocationCounter::stopWatching();
    lua_gc(lua.L(), LUA_GCRESTART, 0);
    state.SetIterationTime(seconds(elapsed));
    inUpdate += elapsed;
    allocations += AllocationCounter::count(kMainSlot);
    luaBytes += lua.heapBytes() - heapBefore;
    frames += static_cast<uint64_t>(queued);
  }
  if (lua.number("outOfOrder") != 0) state.SkipWithError("frames out of order");
  state.SetBytesProcessed(static_cast<int64_t>(frames) * BODY);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["ns_per_byte"] = seconds(inUpdate) * 1e9 / (static_cast<double>(frames) * BODY);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["lua_bytes_per_frame"] = luaBytes / static_cast<double>(frames);
  figures.updateNsPerByte = state.counters["ns_per_byte"];
  figures.updateAllocsPerFrame = state.counters["allocs_per_frame"];
  figures.luaBytesPerFrame = state.counters["lua_bytes_per_frame"];
}
BENCHMARK(UpdateIntoLua)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Pumps update as fast as the host goes until `done`, acknowledging after
// every tick; returns the time spent inside the ticks that delivered frames.
template <class Done>
Clock::duration pump(LuaSide& lua, Done done, std::chrono::seconds timeout) {
  Clock::duration inUpdate{};
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) throw std::runtime_error("timed out");
    // Only ticks that deliver are timed: the loop spins far faster than
    // frames arrive, and the clock reads of empty ticks would swamp the figure.
    if (SocketManager::state().qRecv.count() == 0) {
      SocketManager::update();
    } else {
      const auto t0 = Clock::now();
      SocketManager::update();
      inUpdate += Clock::now() - t0;
    }
    lua.call("acknowledge");
  }
  return inUpdate;
}

void connectTo(LuaSide& lua, uint16_t port) {
  bool connected = false;
  SocketManager::onConnect() = [&] { connected = true; };
  SocketManager::init();
  SocketManager::connect("127.0.0.1", port);
  pump(lua, [&] { return connected; }, std::chrono::seconds(5));
}

void FloodToLuaOnRecv(benchmark::State& state) {
  const int64_t target = state.range(0);
  for (auto _ : state) {
    gh::EchoServer server({.port = 0, .floodBodySize = BODY, .floodWindow = 120});
    server.start();
    LuaSide lua;
    connectTo(lua, server.port());
    const double startFrames = lua.number("frames");
    AllocationCounter::watch(kMainSlot, pthread_self());
    AllocationCounter::watch(kWorkerSlot, SocketManager::state().worker.nativeHandle());
    const double workerCpu0 = threadCpuSeconds(SocketManager::state().worker.nativeHandle());
    const auto t0 = Clock::now();
    const Clock::duration inUpdate =
        pump(lua, [&] { return lua.number("frames") - startFrames >= static_cast<double>(target); },
             std::chrono::seconds(60));
    const double wall = seconds(Clock::now() - t0);
    AllocationCounter::stopWatching();
    const double workerCpu = threadCpuSeconds(SocketManager::state().worker.nativeHandle()) - workerCpu0;
    const double frames = lua.number("frames") - startFrames;
    if (lua.number("outOfOrder") != 0) state.SkipWithError("frames out of order");
    if (SocketManager::state().step.load() != SocketManager::STEP_REPORTED) state.SkipWithError("connection lost");
    state.SetIterationTime(wall);
    state.counters["frames_per_s"] = frames / wall;
    state.counters["update_ns_per_byte"] = seconds(inUpdate) * 1e9 / (frames * BODY);
    state.counters["main_allocs_per_frame"] = static_cast<double>(AllocationCounter::count(kMainSlot)) / frames;
    state.counters["worker_allocs_per_frame"] = static_cast<double>(AllocationCounter::count(kWorkerSlot)) / frames;
    state.counters["worker_cpu_pct"] = 100.0 * workerCpu / wall;
    figures.floodFramesPerSecond = frames / wall;
    figures.floodUpdateNsPerByte = state.counters["update_ns_per_byte"];
    figures.floodAllocsPerFrame =
        static_cast<double>(AllocationCounter::count(kMainSlot) + AllocationCounter::count(kWorkerSlot)) / frames;
  }
}
BENCHMARK(FloodToLuaOnRecv)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void WorkerIdle(benchmark::State& state) {
  for (auto _ : state) {
    gh::EchoServer server({.port = 0});
    server.start();
    LuaSide lua;
    connectTo(lua, server.port());
    const pthread_t worker = SocketManager::state().worker.nativeHandle();
    const double cpu0 = threadCpuSeconds(worker);
    const auto t0 = Clock::now();
    // The main thread ticks at the fixed rate meanwhile, as the boot would.
    while (Clock::now() - t0 < std::chrono::seconds(3)) {
      SocketManager::update();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double wall = seconds(Clock::now() - t0);
    const double cpu = threadCpuSeconds(worker) - cpu0;
    if (SocketManager::state().step.load() != SocketManager::STEP_REPORTED) state.SkipWithError("connection lost");
    state.SetIterationTime(wall);
    state.counters["worker_cpu_pct"] = 100.0 * cpu / wall;
    figures.idleWorkerCpuPercent = 100.0 * cpu / wall;
  }
}
BENCHMARK(WorkerIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void printFigures() {
  std::printf("\nSocketManager into a Lua onRecv, 1,000-byte frames:\n");
  if (figures.updateNsPerByte >= 0)
    std::printf("  update, full queue:   %6.2f ns per byte (target <= 15), %.2f allocations and %.0f Lua heap bytes per frame (target 0)\n",
                figures.updateNsPerByte, figures.updateAllocsPerFrame, figures.luaBytesPerFrame);
  if (figures.floodFramesPerSecond >= 0)
    std::printf("  flood from the server: %6.0f frames/s, update %.2f ns per byte (target <= 15), %.2f allocations per frame (target 0)\n",
                figures.floodFramesPerSecond, figures.floodUpdateNsPerByte, figures.floodAllocsPerFrame);
  if (figures.idleWorkerCpuPercent >= 0)
    std::printf("  idle, connected:       worker at %.2f %% of one core (target < 2)\n", figures.idleWorkerCpuPercent);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printFigures();
  return 0;
}
